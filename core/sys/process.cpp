/*
 * Starts children with posix_spawn, moves data through their pipes and collects how they ended. A
 * Child carries the state between calls: spawn fills in its pid and pipe ends, and wait or
 * kill_and_reap sets the pid to -1 once the child is reaped, so that a later call cannot reach a
 * stranger that got the same number. The run function joins these steps under one deadline: it
 * spawns, polls the three pipes until they close or time runs out, then reaps or kills. Waiting
 * for the end and reaping are separate steps, so a time-out can be noticed while the exit status
 * is still there to collect.
 */
#include "core/sys/process.h"
#include "core/sys/errno_text.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sys {
namespace {

using Clock = std::chrono::steady_clock;


// Leaves -1 behind, so closing twice does nothing and the loop in run sees the stream as finished.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A pipe whose ends are close-on-exec and never 0, 1 or 2: a descriptor that already had the
// number of the stream it is duplicated onto would keep its close-on-exec flag in the child.
qm::Result<std::pair<int, int>> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return qm::fail(errno_text(errno));
  for (int& fd : fds) {
    if (fd > 2) continue;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int err = errno;
    ::close(fd);
    // Here fd still holds the number just closed, so the comparison picks the other end, the one
    // still open.
    if (moved < 0) {
      ::close(fds[0] == fd ? fds[1] : fds[0]);
      return qm::fail(errno_text(err));
    }
    fd = moved;
  }
  return std::pair{fds[0], fds[1]};
}

// Inherited entries named in either list are dropped before env_set is appended. With PATH=/bin
// inherited and PATH set to /opt, the child gets the single entry PATH=/opt; a name in both lists
// ends up set.
std::vector<std::string> child_environment(const Command& command) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : command.env_set) replaced = replaced || key == name;
    for (const auto& key : command.env_unset) replaced = replaced || key == name;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [key, value] : command.env_set) env.push_back(key + "=" + value);
  return env;
}

// Owns the spawn attribute objects for the length of one spawn.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// With WNOHANG a child still running gives an empty status and `reaped` false. When waitpid fails,
// `reaped` keeps the caller's value, so callers set it to false beforehand.
qm::Result<ExitStatus> reap(int pid, int options, bool& reaped) {
  int status = 0;
  for (;;) {
    pid_t got = ::waitpid(pid, &status, options);
    if (got == pid) break;
    if (got == 0) {
      reaped = false;
      return ExitStatus{};
    }
    if (errno == EINTR) continue;
    return qm::fail(errno_text(errno));
  }
  reaped = true;
  ExitStatus out;
  if (WIFEXITED(status)) out.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
  return out;
}

// Waits until the child can be reaped or the deadline passes; true when it ended in time.
bool wait_until(int pid, Clock::time_point deadline) {
  // The process descriptor polls readable once the child ends and does not reap it, so the status
  // stays available to reap.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // always close-on-exec
  if (pidfd >= 0) {
    bool ended = false;
    for (;;) {
      // Rounded up, so 0.4 ms left polls for 1 ms instead of giving up early. A deadline already
      // passed still polls once with 0, which lets a child that has ended count as in time.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) left = 0;
      pollfd p{pidfd, POLLIN, 0};
      int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
      if (n > 0) ended = true;
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    ::close(pidfd);
    return ended;
  }
  // No process descriptors here: look every few milliseconds.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    siginfo_t info{};
    // waitid with WNOHANG also returns 0 when nothing has ended; si_pid staying 0 tells that case
    // apart. WNOWAIT leaves the child for reap.
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    if (Clock::now() >= deadline) return false;
    // The sleep is cut to what is left of the deadline, plus up to 1 ms for the part the cast
    // drops.
    std::this_thread::sleep_for(std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()) + std::chrono::milliseconds(1)));
    // The pauses run 1, 2, 4, 8 and then 10 ms.
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

// Signals the group if asked, and the single pid when there is no group or the group signal fails.
// The blocking reap that follows leaves no zombie behind.
qm::Result<ExitStatus> kill_pid_and_reap(int pid, bool group) {
  // A group leader that has already ended still names its group until it is reaped.
  if (!group || ::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
  bool reaped = false;
  auto status = reap(pid, 0, reaped);
  if (!status) return status;
  status->timed_out = true;
  return status;
}

// A write to a pipe whose reader is gone fails with EPIPE instead of killing the process: SIGPIPE
// is blocked on this thread for the write and a signal it raised is taken back.
ssize_t write_no_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE already pending before the write belongs to someone else and must stay pending.
  bool was_pending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  ssize_t w = ::write(fd, data, size);
  int err = errno;
  if (w < 0 && err == EPIPE && !was_pending) {
    // The zero time-out takes the signal if it is there and never waits for one.
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The calls since the write may have changed errno, which run reads to choose between retrying
  // and closing.
  errno = err;
  return w;
}

}  // namespace

// File actions and attributes are only recorded at first; they take effect in the child during the
// spawn call. On success the caller gets just the parent's pipe ends, and on failure both sides'
// ends are closed.
qm::Result<Child> spawn(const Command& command) {
  SpawnSetup setup;
  Child child;
  // The child's ends of the pipes, closed here once the child has its copies.
  int child_in = -1, child_out = -1, child_err = -1;
  auto cleanup = [&] {
    close_fd(child_in);
    close_fd(child_out);
    close_fd(child_err);
  };
  auto plan = [&](Stdio mode, int target, bool child_reads, int& parent_end, int& child_end) -> qm::Status {
    switch (mode) {
      case Stdio::Inherit: return {};
      case Stdio::Null:
        posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", child_reads ? O_RDONLY : O_WRONLY, 0);
        return {};
      case Stdio::Pipe: {
        auto p = make_pipe();
        if (!p) return qm::fail(p.error());
        // The child reads its input, so for stdin the parent keeps the write end, p->second; for
        // the two output streams it keeps the read end.
        parent_end = child_reads ? p->second : p->first;
        child_end = child_reads ? p->first : p->second;
        // The duplicate on 0, 1 or 2 loses close-on-exec, so it survives the exec while the
        // original pipe descriptors close.
        posix_spawn_file_actions_adddup2(&setup.actions, child_end, target);
        return {};
      }
    }
    return {};
  };
  qm::Status planned = plan(command.in, 0, true, child.stdin_fd, child_in);
  if (planned) planned = plan(command.out, 1, false, child.stdout_fd, child_out);
  if (planned) planned = plan(command.err, 2, false, child.stderr_fd, child_err);
  if (!planned) {
    cleanup();
    close_pipes(child);
    return qm::fail(planned.error());
  }

  // The child starts with no blocked signals and the default actions of the signals we change.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGUSR1, SIGUSR2, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (command.own_group) {
    // Group 0 means a new group numbered like the child's pid, which is why kill(-pid) reaches it
    // later.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&setup.attr, flags);

  std::vector<std::string> env = child_environment(command);
  std::vector<char*> envp;
  // envp and argv point into the strings of env and args, so both vectors must be complete before
  // their pointers are taken and must live until the spawn returns.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args;
  args.push_back(command.program);
  args.insert(args.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int err = command.search_path
                ? ::posix_spawnp(&pid, command.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data())
                : ::posix_spawn(&pid, command.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  // A write end left open here would keep reads of the child's output from ever reaching end of
  // file.
  cleanup();
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (err != 0) {
    close_pipes(child);
    return qm::fail(errno_text(err));
  }
  child.pid = pid;
  child.own_group = command.own_group;
  return child;
}

qm::Result<ExitStatus> wait(Child& child, std::optional<std::chrono::milliseconds> timeout) {
  // waitpid would take the -1 of a reaped child to mean any child, so it is refused here.
  if (child.pid <= 0) return qm::fail(errno_text(ECHILD));
  int pid = child.pid;
  bool reaped = false;
  if (!timeout) {
    auto status = reap(pid, 0, reaped);
    if (reaped) child.pid = -1;
    return status;
  }
  if (!wait_until(pid, Clock::now() + *timeout)) return kill_and_reap(child);
  auto status = reap(pid, 0, reaped);
  if (reaped) child.pid = -1;
  return status;
}

qm::Result<ExitStatus> kill_and_reap(Child& child) {
  if (child.pid <= 0) return qm::fail(errno_text(ECHILD));
  auto status = kill_pid_and_reap(child.pid, child.own_group);
  child.pid = -1;
  return status;
}

void close_pipes(Child& child) {
  close_fd(child.stdin_fd);
  close_fd(child.stdout_fd);
  close_fd(child.stderr_fd);
}

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  return out;
}

qm::Result<Captured> run(Command command, const std::string& input, std::chrono::milliseconds timeout) {
  command.in = Stdio::Pipe;
  command.out = Stdio::Pipe;
  command.err = Stdio::Pipe;
  auto spawned = spawn(command);
  if (!spawned) return qm::fail(spawned.error());
  Child child = *spawned;
  Clock::time_point deadline = Clock::now() + timeout;
  Captured captured;

  // The input is written as the child reads it, between reads of its output, so that neither
  // side waits on a full pipe.
  std::size_t written = 0;
  // Closing at once gives the child an immediate end of file. Otherwise the pipe is made
  // non-blocking: poll promises room for some bytes, and a blocking write of a larger input would
  // wait for the rest.
  if (input.empty()) close_fd(child.stdin_fd);
  else ::fcntl(child.stdin_fd, F_SETFL, ::fcntl(child.stdin_fd, F_GETFL) | O_NONBLOCK);
  bool late = false;
  while (child.stdin_fd >= 0 || child.stdout_fd >= 0 || child.stderr_fd >= 0) {
    pollfd fds[3];
    int* owners[3];
    std::string* sinks[3];
    nfds_t n = 0;
    // The three arrays run in step and hold just the open streams, so with stdin closed, index 0
    // is stdout. A null sink marks the input.
    if (child.stdin_fd >= 0) { fds[n] = {child.stdin_fd, POLLOUT, 0}; owners[n] = &child.stdin_fd; sinks[n++] = nullptr; }
    if (child.stdout_fd >= 0) { fds[n] = {child.stdout_fd, POLLIN, 0}; owners[n] = &child.stdout_fd; sinks[n++] = &captured.out; }
    if (child.stderr_fd >= 0) { fds[n] = {child.stderr_fd, POLLIN, 0}; owners[n] = &child.stderr_fd; sinks[n++] = &captured.err; }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      late = true;
      break;
    }
    // The cap keeps the value within an int; a longer wait simply goes round the loop again.
    int ready = ::poll(fds, n, static_cast<int>(std::min<long long>(left, 1 << 30)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      // Hang-ups and errors count too: the read or write that follows shows what happened.
      if (fds[i].revents == 0) continue;
      if (!sinks[i]) {
        // A short write continues where it stopped: after 65536 of 100000 bytes, the next call
        // offers the remaining 34464.
        ssize_t w = write_no_sigpipe(*owners[i], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A child that stops reading gives EPIPE, which closes just this pipe; its output is still
        // collected.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) close_fd(*owners[i]);
        continue;
      }
      char buf[65536];
      ssize_t r = ::read(*owners[i], buf, sizeof buf);
      if (r > 0) sinks[i]->append(buf, static_cast<std::size_t>(r));
      else if (r == 0 || (errno != EINTR && errno != EAGAIN)) close_fd(*owners[i]);
    }
  }
  // Ends are still open here after a time-out or a failed poll.
  close_pipes(child);
  // Past the time-out with a stream still open: a child that has ended (a process it started
  // holds the stream) is reaped as it ended; one still running is killed.
  if (late) {
    bool reaped = false;
    auto ended = reap(child.pid, WNOHANG, reaped);
    if (!ended) return qm::fail(ended.error());
    // `timed_out` stays false, since the child ended by itself.
    if (reaped) {
      captured.status = *ended;
      return captured;
    }
  }
  // A child may close its streams and run on, so it gets what is left of the same deadline: of 5 s
  // with 3 s spent on output, 2 s remain. The max keeps a deadline just passed from going
  // negative.
  qm::Result<ExitStatus> status = late ? kill_and_reap(child)
                                       : wait(child, std::max(std::chrono::milliseconds(0),
                                                              std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now())));
  if (!status) return qm::fail(status.error());
  captured.status = *status;
  return captured;
}

}  // namespace sys
