// scripts/run as a person uses it on a machine where nothing serves the desktop yet: it starts a
// broker, runs the daemon in the foreground, says when the daemon is up and on which desktop, and
// when Ctrl-C ends the daemon, says how to stop the broker it left running.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/sys/process.h"
#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Everything the script writes on both streams, read as it comes.
struct Output {
  sys::Child child;
  std::string text;

  // Reads until `done` holds for what was read, both streams are closed, or `limit` passes.
  bool read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done(text)) {
      pollfd fds[2];
      nfds_t n = 0;
      int* owners[2];
      for (int* fd : {&child.stdout_fd, &child.stderr_fd})
        if (*fd >= 0) {
          fds[n] = {*fd, POLLIN, 0};
          owners[n++] = fd;
        }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (n == 0 || left <= 0) return done(text);
      if (::poll(fds, n, static_cast<int>(left)) <= 0) continue;
      for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        char buf[4096];
        ssize_t got = ::read(*owners[i], buf, sizeof buf);
        if (got > 0) {
          text.append(buf, static_cast<std::size_t>(got));
        } else {
          ::close(*owners[i]);
          *owners[i] = -1;
        }
      }
    }
    return true;
  }
};

// Running, not only not yet reaped: a process whose parent ended is reaped by whoever adopts it.
bool alive(int pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  std::string stat = qmtest::read_file("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// Whatever the test started is gone at its end, also when an assertion stopped it early.
struct Leftovers {
  int group = 0;
  int broker = 0;
  ~Leftovers() {
    if (group > 0) ::kill(-group, SIGKILL);
    if (broker > 0) ::kill(broker, SIGKILL);
  }
};

// The number after `prefix` in `text`; 0 when there is none.
int number_after(const std::string& text, const std::string& prefix) {
  auto at = text.find(prefix);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + prefix.size());
}

TEST(ScriptsRun, SaysWhenTheDaemonIsUpOnWhichDesktopAndHowToStopTheBrokerItStarted) {
  qmtest::TempDir home;
  const std::string desk = home / "desk";
  home.write("cfg/quillmar.yml", "chords:\n  - keys: t\n    text: hi\n");
  sys::Command command;
  command.program = "/bin/bash";
  command.args = {std::string(QM_SOURCE_DIR) + "/scripts/run"};
  command.env_set = {{"HOME", home.path()},           {"QUILLMAR_DESKTOP", desk},
                     {"QUILLMAR_CONFIG", home / "cfg/quillmar.yml"}, {"QM_BUILD_DIR", QM_BINARY_DIR},
                     {"TMPDIR", home.path()},         {"QUILLMAR_NO_ONBOARDING", "1"}};
  command.env_unset = {"USERPROFILE", "QUILLMAR_RESTART", "QUILLMAR_DESKTOP_REQUIRE_BROKER"};
  command.out = sys::Stdio::Pipe;
  command.err = sys::Stdio::Pipe;
  command.own_group = true;  // as the terminal's foreground job: Ctrl-C reaches the whole group
  auto started = sys::spawn(command);
  ASSERT_TRUE(started) << started.error();
  Output script{*started, ""};
  Leftovers leftovers{script.child.pid, 0};

  const std::string broker_line = "scripts/run: started the desktop broker (pid ";
  const std::string up_line = "scripts/run: quillmar-daemon is up (pid ";
  bool up = script.read_until([&](const std::string& t) { return t.find("; Ctrl-C stops it\n") != std::string::npos; }, 120s);
  const int broker = number_after(script.text, broker_line);
  const int daemon = number_after(script.text, up_line);
  leftovers.broker = broker;
  ASSERT_TRUE(up) << script.text;
  EXPECT_NE(script.text.find(broker_line + std::to_string(broker) + ") for " + desk +
                             "; it keeps serving after the daemon quits\n"),
            std::string::npos)
      << script.text;
  EXPECT_NE(script.text.find(up_line + std::to_string(daemon) + "), using the shared desktop in " + desk +
                             " (broker pid " + std::to_string(broker) + "); Ctrl-C stops it\n"),
            std::string::npos)
      << script.text;
  EXPECT_LT(script.text.find(broker_line), script.text.find(up_line)) << script.text;
  EXPECT_TRUE(alive(daemon)) << script.text;

  // Ctrl-C ends the daemon and the script; the broker goes on, and the script says how to stop it.
  ::kill(-script.child.pid, SIGINT);
  script.read_until([](const std::string&) { return false; }, 60s);
  auto ended = sys::wait(script.child, 10s);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->timed_out);
  leftovers.group = 0;
  const std::string stop_line = "scripts/run: the desktop broker (pid " + std::to_string(broker) + ") still serves " +
                                desk + "; stop it with: kill " + std::to_string(broker) + "\n";
  EXPECT_TRUE(script.text.ends_with(stop_line)) << script.text;
  EXPECT_TRUE(qmtest::wait_until([&] { return !alive(daemon); }, 10s));
  EXPECT_TRUE(alive(broker));
  // Stopped as the line says.
  if (broker > 0) ::kill(broker, SIGTERM);
  EXPECT_TRUE(qmtest::wait_until([&] { return !alive(broker); }, 10s));
}

}  // namespace
