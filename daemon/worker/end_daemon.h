// Ending the running daemon: by the menu's Quit or by a termination signal, after the clipboard
// restores still to come.
#pragma once

namespace main_ {

// Ends the daemon (the menu's Quit with `signal` 0, else the termination signal that asked): logs
// `stop`, lets every clipboard restore still to come run (at most about 2 s: a picture's restore
// waits 1 s), gives the log writer a moment, and exits with 0, or by the signal's own default
// action. Called from any thread but main, which must stay free to write the clipboard back.
[[noreturn]] void end_daemon(int signal);

// The termination signals SIGTERM and SIGINT end the daemon through `end_daemon` on the thread
// `qm-end` instead of killing it at once. Normal run only.
void install_end_signals();

}  // namespace main_
