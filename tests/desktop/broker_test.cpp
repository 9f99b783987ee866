// The shared desktop across processes: a key event posted by one process passes another process's
// tap and lands in a third process's window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A child process whose standard output we read line by line.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;

  static Child start(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> raw;
    for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    Child c;
    if (posix_spawn(&c.pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    c.out = ::fdopen(fds[0], "r");
    return c;
  }
  std::string line() {
    char buf[256];
    if (!out || !std::fgets(buf, sizeof buf, out)) return {};
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  std::string all() {
    std::string s;
    char buf[256];
    while (out && std::fgets(buf, sizeof buf, out)) s += buf;
    return s;
  }
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out) std::fclose(out);
    out = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill() {
    if (pid > 0) ::kill(pid, SIGKILL);
    wait();
  }
};

std::string control(const std::vector<std::string>& args) {
  std::vector<std::string> argv{QM_DESKTOP_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  auto c = Child::start(argv);
  std::string out = c.all();
  c.wait();
  return out;
}

TEST(DesktopBroker, PostedKeysPassAnotherProcessTapIntoAThirdProcessWindow) {
  auto folder = std::filesystem::temp_directory_path() / ("qm-broker-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  ::setenv("QUILLMAR_DESKTOP", folder.c_str(), 1);
  const std::string probe = std::string(QM_BINARY_DIR) + "/desktop_probe";

  auto broker = Child::start({QM_DESKTOP_BIN, "serve"});
  for (int i = 0; i < 500 && !std::filesystem::exists(folder / "broker.sock"); ++i) ::usleep(2000);
  ASSERT_TRUE(std::filesystem::exists(folder / "broker.sock"));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

  auto window = Child::start({probe, "window", "Target"});
  std::string ready = window.line();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  std::string id = ready.substr(6);
  auto swallower = Child::start({probe, "swallow", "xz"});
  ASSERT_EQ(swallower.line(), "ready");

  control({"type", "xyzzy!"});
  EXPECT_EQ(control({"text", id}), "yy!");
  EXPECT_NE(control({"show"}).find("front: Probe (com.example.probe"), std::string::npos);

  // When the tapping process goes, its tap goes with it.
  swallower.kill();
  ::usleep(50000);
  control({"type", "xz"});
  EXPECT_EQ(control({"text", id}), "yy!xz");

  window.kill();
  broker.kill();
  ::unsetenv("QUILLMAR_DESKTOP");
  std::filesystem::remove_all(folder);
}

}  // namespace
