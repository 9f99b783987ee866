// The system programs the program starts (open, osascript, ioreg, launchctl) answered by the
// desktop itself: none of them is looked up on PATH (Debian's `open` is an unrelated console
// tool). With a broker they run there, so that every process's calls are recorded in one place.
// `open -n APP --args …` starts APP; `open -t FILE` opens the file in a TextEdit window;
// `open -R FILE` shows it in a Finder window; `open x-apple.systempreferences:…` opens a System
// Settings window at that address; `osascript` with `tell application "Terminal" to do script
// "…"` opens a Terminal window running that command; `ioreg` answers from the desktop's own state
// (the Secure Input holder, the screen lock).
#pragma once

#include <string>
#include <vector>

namespace desktop {

struct ProgramRun {
  bool started = false;   // false: the program could not be started (error holds why)
  int exit_code = 0;
  std::string output;     // standard output
  std::string error;
};

// Runs one of the system programs by name ("open", "osascript", "ioreg", "launchctl").
ProgramRun run_program(const std::string& name, const std::vector<std::string>& args);

struct ProgramCall {
  std::string name;
  std::vector<std::string> args;
  bool operator==(const ProgramCall&) const = default;
};
std::vector<ProgramCall> program_calls();
void clear_program_calls();

}  // namespace desktop
