// The daemon's start-up, in a fixed order: the event log, the single-instance lock, the desktop
// and the tap guard, the configuration, the shared State, the worker, the keyboard tap, the mode's
// own threads, and last the user interface on the main thread.
#pragma once

#include <string>

#include "daemon/main/daemon_mode.h"

namespace main_ {

// Never returns: it ends in the user interface's loop, or exits with 0 (another daemon was asked
// to reload), 1 (the pid file is unusable), 2 (no keyboard tap in bench and self-test runs) or 3
// (another daemon, or an unusable pid file, in bench and self-test runs).
[[noreturn]] void run_daemon(const std::string& config_path, const DaemonMode& mode);

// Removes start-at-login files of older versions (body of a short-lived thread).
void legacy_autostart_cleanup();

// Renders one small shape so that the first diagram chord does not pay for the renderers.
void warm_up_diagrams();

}  // namespace main_
