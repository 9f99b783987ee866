// SIGUSR1 asks the running daemon to reload: the handler only sets a flag, and the thread
// `qm-instance` turns the flag into one `Reload` every 250 ms at most. A second `run` uses it.
#pragma once

#include "core/sys/channel.h"
#include "daemon/msg/worker.h"

namespace main_ {

// Installs the flag-only handler. Done first thing in every mode, before the single-instance lock
// is taken and the pid written, so a signal from a second instance never kills a daemon that is
// still starting.
void install_sigusr1_flag();

void on_sigusr1(int signal);

// Starts `qm-instance` (normal run only).
void install_reload_signal(sys::Sender<worker::WorkerMsg> worker_tx);

void reload_signal_loop(sys::Sender<worker::WorkerMsg> worker_tx);

}  // namespace main_
