#include "daemon/runner/run_action.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "core/sys/process.h"
#include "daemon/runner/error_tail.h"
#include "daemon/runner/running_keys.h"
#include "daemon/runner/sidecar.h"

namespace runner {

namespace {

using Clock = std::chrono::steady_clock;

// After the sidecar ends, its error output still in the pipe is read for at most this long; a
// process it left behind that holds the pipe open is not waited for.
constexpr auto DRAIN_LIMIT = std::chrono::milliseconds(200);

int millis_until(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

bool has_ended(int pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Reads what is there now; false at the end of the stream (the descriptor is then closed).
bool read_some(int& fd, ErrorTail& tail) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      tail.append(std::string_view(buf, static_cast<std::size_t>(n)));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    ::close(fd);
    fd = -1;
    return false;
  }
}

// Polls the error pipe and, when there is one, the process descriptor until the sidecar has ended
// or the deadline passed; gives whether it ended.
bool follow(int pid, int pidfd, int& err_fd, ErrorTail& tail, Clock::time_point deadline) {
  for (;;) {
    if (has_ended(pid)) return true;
    int left = millis_until(deadline);
    if (left == 0) return false;
    pollfd fds[2];
    nfds_t n = 0;
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
    // Without a process descriptor the end is noticed by looking every few milliseconds.
    int wait_ms = pidfd >= 0 ? left : std::min(left, 5);
    int ready = n > 0 ? ::poll(fds, n, wait_ms) : (::usleep(static_cast<useconds_t>(wait_ms) * 1000), 0);
    if (ready < 0 && errno != EINTR) return has_ended(pid);
    if (ready > 0 && err_fd >= 0 && fds[0].revents != 0) read_some(err_fd, tail);
  }
}

void drain(int& err_fd, ErrorTail& tail) {
  Clock::time_point limit = Clock::now() + DRAIN_LIMIT;
  while (err_fd >= 0) {
    int left = millis_until(limit);
    if (left == 0) break;
    pollfd p{err_fd, POLLIN, 0};
    int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    read_some(err_fd, tail);
  }
  if (err_fd >= 0) ::close(err_fd);
  err_fd = -1;
}

RunOutcome reap(sys::Child& child) {
  auto status = sys::wait(child);
  if (!status) return RunError{status.error()};
  if (status->code) return Exited{static_cast<std::int32_t>(*status->code)};
  return Exited{std::nullopt};
}

}  // namespace

RunResult run_job(const RunJob& job, const std::optional<std::string>& sidecar) {
  RunResult result;
  result.keys = job.keys;
  auto finish = [&](RunOutcome outcome, std::string err_text) {
    result.outcome = std::move(outcome);
    result.stderr_text = job.sensitive ? std::string() : std::move(err_text);
    result.elapsed_ms = std::chrono::duration<double, std::milli>(Clock::now() - job.started).count();
    return result;
  };
  if (!sidecar) return finish(RunError{SIDECAR_NOT_FOUND}, {});

  sys::Command command;
  command.program = *sidecar;
  if (!job.args.empty()) command.args.assign(job.args.begin() + 1, job.args.end());
  command.env_set = {{SIDECAR_ENV_NAME, SIDECAR_ENV_VALUE}};
  command.in = sys::Stdio::Null;
  command.out = sys::Stdio::Null;
  command.err = sys::Stdio::Pipe;
  command.own_group = true;
  auto spawned = sys::spawn(command);
  if (!spawned) return finish(RunError{fmt::format("cannot start ulk: {}", spawned.error())}, {});
  sys::Child child = *spawned;

  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max<std::uint32_t>(job.timeout_ms, 1));
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));  // close-on-exec by definition
  ErrorTail tail;
  bool ended = follow(child.pid, pidfd, child.stderr_fd, tail, deadline);
  if (pidfd >= 0) ::close(pidfd);
  RunOutcome outcome;
  if (ended) {
    outcome = reap(child);
  } else {
    auto killed = sys::kill_and_reap(child);
    outcome = killed ? RunOutcome(TimedOut{}) : RunOutcome(RunError{killed.error()});
  }
  drain(child.stderr_fd, tail);
  return finish(std::move(outcome), tail.text());
}

void run_action(RunJob job, const std::function<void(RunResult)>& report) {
  RunResult result;
  try {
    result = run_job(job, find_sidecar());
  } catch (const std::exception& e) {
    result = RunResult{job.keys, {}, RunError{e.what()}, 0};
  }
  // Reported before the keys are let go, so a fire handled right after the result still sees
  // the action as running.
  if (report) report(std::move(result));
  release_keys(job.keys);
}

qm::Status start_action(RunJob job, std::function<void(RunResult)> report) {
  std::string keys = job.keys;
  try {
    std::thread thread([job = std::move(job), report = std::move(report)]() mutable {
      pthread_setname_np(pthread_self(), "qm-run");
      run_action(std::move(job), report);
    });
    thread.detach();
  } catch (const std::system_error& e) {
    release_keys(keys);
    return qm::fail(e.code().message());
  }
  return {};
}

}  // namespace runner
