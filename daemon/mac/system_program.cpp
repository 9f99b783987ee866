/*
 * Runs a program on a detached helper thread and waits on a oneshot channel for its result, so the
 * caller's wait is bounded while the program's own run is not.
 */
#include "daemon/mac/system_program.h"

#include <thread>

#include "core/sys/channel.h"
#include "daemon/base/panic.h"
#include "desktop/programs.h"

namespace mac {

std::optional<desktop::ProgramRun> run_program_waiting(const std::string& name, const std::vector<std::string>& args,
                                                       std::chrono::milliseconds timeout) {
  auto [tx, rx] = sys::oneshot<desktop::ProgramRun>();
  try {
    // The name and arguments are captured by copy because the thread can outlive this call after a
    // time-out.
    main_::spawn_thread("qm-program", [tx = std::move(tx), name, args]() mutable {
      std::move(tx).send(desktop::run_program(name, args));
    }).detach();
  } catch (const std::exception& e) {
    desktop::ProgramRun not_started;
    not_started.error = e.what();
    return not_started;
  }
  auto run = rx.recv_timeout(timeout);
  if (!run) return std::nullopt;
  return std::move(*run);
}

std::optional<std::string> run_program_bounded(const std::string& name, const std::vector<std::string>& args,
                                               std::chrono::milliseconds timeout) {
  auto run = run_program_waiting(name, args, timeout);
  // The exit code is not looked at: a program that started and then failed still yields its
  // output.
  if (!run || !run->started) return std::nullopt;
  return std::move(run->output);
}

}  // namespace mac
