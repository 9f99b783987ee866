#include "daemon/worker/end_daemon.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "daemon/log/send.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/base/exit.h"
#include "daemon/base/panic.h"

namespace main_ {
namespace {

constexpr auto RESTORE_LIMIT = std::chrono::milliseconds(2000);
constexpr int END_SIGNALS[] = {SIGTERM, SIGINT};

// The handler only writes the signal's number here; `qm-end` reads it.
int end_pipe[2] = {-1, -1};

extern "C" void on_end_signal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t n = ::write(end_pipe[1], &number, 1);
  errno = saved;
}

void set_end_signals(void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : END_SIGNALS) ::sigaction(signal, &action, nullptr);
}

void end_signal_loop() {
  for (;;) {
    unsigned char number = 0;
    ssize_t n = ::read(end_pipe[0], &number, 1);
    if (n == 1) end_daemon(number);
    if (n < 0 && errno == EINTR) continue;
    // Nobody is left to read: the signals end the process at once again.
    set_end_signals(SIG_DFL);
    return;
  }
}

}  // namespace

void end_daemon(int signal) {
  log_::send(log_::Detail{"stop", ""});
  mac::worker::finish_restores(RESTORE_LIMIT);
  log_::wait_written(std::chrono::seconds(1));  // `stop` is in the log before the process goes
  if (signal == 0) exit_from_thread(0);
  std::fflush(nullptr);
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::kill(::getpid(), signal);
  ::_exit(128 + signal);  // not reached while the default action ends the process
}

void install_end_signals() {
  if (::pipe2(end_pipe, O_CLOEXEC) != 0) return;  // the signals keep their default action
  // The handler never waits: a signal that finds the pipe full is one more of those already there.
  ::fcntl(end_pipe[1], F_SETFL, ::fcntl(end_pipe[1], F_GETFL) | O_NONBLOCK);
  try {
    spawn_thread("qm-end", [] { end_signal_loop(); }).detach();
  } catch (const std::exception&) {
    return;
  }
  set_end_signals(on_end_signal);
}

}  // namespace main_
