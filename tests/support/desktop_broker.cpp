/*
 * Starts a broker in a desktop folder of its own for a test and gives three ways to talk to it:
 * the control tool, a probe process, and a raw connection speaking the wire format. SetUp must
 * export the folder before starting the broker, because children get this process's environment.
 * Process buffers what it reads in pending, so line and all can be mixed without losing text. Its
 * destructor does nothing, so a started process has to be ended with wait or kill.
 */
#include "tests/support/desktop_broker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "desktop/broker/wire.h"
#include "tests/support/running.h"

extern char** environ;

namespace qmtest {

namespace {

// Starts argv[0], which must be a path since PATH is not searched, and gives -1 when that fails. A
// negative descriptor leaves that stream shared with the test. The duplicates made on 1 and 2 stay
// open across exec, while the close-on-exec originals do not.
pid_t spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

}  // namespace

Process Process::start(const std::vector<std::string>& argv, bool with_stderr) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  Process p;
  p.pid = spawn(argv, fds[1], with_stderr ? fds[1] : -1);
  ::close(fds[1]);
  // The parent's write end is closed by now; were it open, the reader would never see the end of
  // the output.
  p.out = fds[0];
  return p;
}

// Does at most one successful read per call, so callers can look at pending between reads. Late
// means the deadline passed with the pipe still open; Ended means that no more will come, be it
// end of file or an error.
Process::Read Process::fill(std::chrono::steady_clock::time_point deadline) {
  if (out < 0) return Read::Ended;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Read::Late;
    pollfd ready{out, POLLIN, 0};
    int n = ::poll(&ready, 1, static_cast<int>(left.count()));
    // An interrupted poll starts over with the time left worked out anew, so signals cannot
    // stretch the deadline.
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return Read::Late;
    if (n < 0) return Read::Ended;
    char buf[4096];
    ssize_t got = ::read(out, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Read::Ended;
    pending.append(buf, static_cast<std::size_t>(got));
    return Read::More;
  }
}

std::string Process::line(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t end;
  while ((end = pending.find('\n')) == std::string::npos) {
    Read read = fill(deadline);
    // pending is kept when time runs out, so a later call can still complete the line.
    if (read == Read::Late)
      return "(no line within " + std::to_string(limit.count()) + " ms; read of it: \"" + pending + "\")";
    // A last line without a line feed is given as it is; the call after that gives an empty
    // string.
    if (read == Read::Ended) return std::exchange(pending, {});
  }
  // With "a\nb" pending, this gives "a" and leaves "b" for the next call.
  std::string s = pending.substr(0, end);
  pending.erase(0, end + 1);
  return s;
}

std::string Process::all(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  Read read;
  while ((read = fill(deadline)) == Read::More) {
  }
  std::string s = std::exchange(pending, {});
  if (read == Read::Late) s += "(output not ended within " + std::to_string(limit.count()) + " ms)";
  return s;
}

int Process::wait() {
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (out >= 0) ::close(out);
  out = -1;
  pid = -1;  // reaped: the number may be given to another process now
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Process::kill() {
  // The check matters: kill with -1 would signal every process this user may signal.
  if (pid > 0) ::kill(pid, SIGKILL);
  wait();
}

void DesktopBrokerTest::SetUp() {
  folder = std::filesystem::temp_directory_path() / ("qm-desk-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  ::setenv("QUILLMAR_DESKTOP", folder.c_str(), 1);
  broker = Process::start({QM_DESKTOP_BIN, "serve"});
  // The socket file exists a moment before the broker listens on it.
  int fd = -1;
  ASSERT_TRUE(wait_until([&] { return (fd = raw_connect()) >= 0; })) << "no broker answers in " << folder;
  ::close(fd);
}

void DesktopBrokerTest::TearDown() {
  // kill also reaps the broker, so it has ended before its folder is removed.
  broker.kill();
  ::unsetenv("QUILLMAR_DESKTOP");
  std::filesystem::remove_all(folder);
}

ControlRun DesktopBrokerTest::control(const std::vector<std::string>& args) const {
  int out[2], err[2];
  ControlRun run;
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  std::vector<std::string> argv{QM_DESKTOP_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = spawn(argv, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  run.out = read_all(out[0]);
  run.err = read_all(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  run.code = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Process DesktopBrokerTest::probe(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{std::string(QM_BINARY_DIR) + "/desktop_probe"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Process::start(argv);
}

int DesktopBrokerTest::raw_connect() const {
  int fd = connect_broker(folder.string());
  // A connection whose hello gets no result is closed and counts as none, which lets SetUp retry
  // until the broker really answers.
  if (fd < 0) return -1;
  // Every process says hello before its first request.
  if (request(fd, R"({"op":"hello","id":1,"version":)" + std::to_string(desktop::wire::kVersion) + "}") == "null") {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string DesktopBrokerTest::request(int fd, const std::string& json) const {
  if (!desktop::wire::send(fd, desktop::wire::Json::parse(json))) return "null";
  for (;;) {
    auto reply = desktop::wire::receive(fd);
    if (!reply) return "null";
    // Messages the broker pushes unasked can arrive ahead of the answer and are skipped. The id is
    // not compared, so send one request at a time on a connection.
    if (reply->contains("push")) continue;
    return reply->value("result", desktop::wire::Json()).dump();
  }
}

std::string DesktopBrokerTest::show_until(const std::string& text) const {
  std::string shown;
  // Each attempt runs the tool anew, and the last output is given even when the text never came,
  // so a failing test can print it.
  wait_until([&] { return (shown = control({"show"}).out).find(text) != std::string::npos; });
  return shown;
}

}  // namespace qmtest
