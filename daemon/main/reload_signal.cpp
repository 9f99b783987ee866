/*
 * Carries SIGUSR1 to the worker in two steps, because a signal handler may not safely send on a
 * channel: the handler stores a flag, and a polling thread takes it and sends the message.
 */
#include "daemon/main/reload_signal.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "daemon/base/panic.h"

namespace main_ {
namespace {

std::atomic<bool> reload_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void on_sigusr1(int) { reload_requested.store(true, std::memory_order_release); }

void install_sigusr1_flag() {
  struct sigaction action{};
  action.sa_handler = on_sigusr1;
  sigemptyset(&action.sa_mask);
  // Lets interrupted system calls that support it resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &action, nullptr);
}

void reload_signal_loop(sys::Sender<worker::WorkerMsg> worker_tx) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // resumes after a signal
    // Reading and clearing are one step: three signals during one sleep give one Reload, and a
    // signal just after the exchange waits for the next round.
    if (reload_requested.exchange(false)) worker_tx.send(worker::msg::Reload{});
  }
}

void install_reload_signal(sys::Sender<worker::WorkerMsg> worker_tx) {
  install_sigusr1_flag();
  auto tx = std::make_shared<sys::Sender<worker::WorkerMsg>>(std::move(worker_tx));
  try {
    spawn_thread("qm-instance", [tx] { reload_signal_loop(*tx); }).detach();
  } catch (const std::exception&) {
    // the signal then only sets the flag
  }
}

}  // namespace main_
