// The worker thread `qm-worker`: the single consumer of the worker channel. Messages are handled
// strictly one at a time, in the order they arrived; the `env` file is read once before the first.
#pragma once

#include "core/sys/channel.h"
#include "daemon/msg/worker.h"

namespace worker {

// Returns when every sender is gone (never while the daemon runs: the State keeps one).
void worker_loop(sys::Receiver<WorkerMsg> messages);

// Starts `qm-worker` with the receiving end; the daemon cannot run without it, so a failure to
// start the thread ends the program.
void start_worker(sys::Receiver<WorkerMsg> messages);

}  // namespace worker
