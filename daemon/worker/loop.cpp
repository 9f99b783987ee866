/*
 * Runs a detached thread that passes queued messages to handle_message, with one context kept
 * across them all.
 */
#include "daemon/worker/loop.h"

#include <memory>

#include "daemon/base/panic.h"
#include "daemon/state/state.h"
#include "daemon/config/env_file.h"
#include "daemon/worker/handle.h"

namespace worker {

void worker_loop(sys::Receiver<WorkerMsg> messages) {
  WorkerContext context;
  context.env = load_env_file(state::get().config_path);
  for (;;) {
    auto message = messages.recv();
    if (!message) return;
    handle_message(context, std::move(message).value());
  }
}

void start_worker(sys::Receiver<WorkerMsg> messages) {
  // Shared ownership keeps the receiver alive for the detached thread after this function returns.
  auto receiver = std::make_shared<sys::Receiver<WorkerMsg>>(std::move(messages));
  main_::spawn_thread("qm-worker", [receiver] { worker_loop(std::move(*receiver)); }).detach();
}

}  // namespace worker
