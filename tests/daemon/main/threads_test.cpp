// Every thread of a running daemon has a name of its own, so a thread list, a sampler or the panic
// hook's report says which one it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/desktop_daemon.h"

namespace {

class DaemonThreads : public qmtest::DaemonOnDesktop {
 protected:
  // Each thread name of the daemon with how many threads carry it.
  std::map<std::string, int> thread_names() const {
    std::map<std::string, int> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(daemon->pid()) + "/task", error)) {
      std::string name = qmtest::read_file((task.path() / "comm").string());
      if (!name.empty() && name.back() == '\n') name.pop_back();
      if (!name.empty()) ++names[name];
    }
    return names;
  }
};

TEST_F(DaemonThreads, EachThreadOfTheNormalRunHasItsOwnName) {
  home.write("cfg/quillmar.yml", "chords:\n  - {keys: a, text: one}\n");
  ASSERT_TRUE(start()) << show();
  const std::vector<std::string> started = {"qm-log", "qm-tap-guard", "qm-worker", "qm-tap", "qm-watch", "qm-instance"};
  // A thread carries its parent's name until it names itself, so the names are read until they
  // settle; a name that stays shared or without the prefix fails after the deadline.
  auto settled = [&](const std::map<std::string, int>& names) {
    for (const std::string& n : started)
      if (names.count(n) == 0) return false;
    for (const auto& [name, count] : names) {
      // The main thread keeps the program's name (cut to the system's 15 characters), and so does
      // a sanitizer's own helper thread; the text library starts a font-loading thread of its own
      // while the diagram warm-up runs.
      if (name == "quillmar-daemon" || name.rfind("[pango]", 0) == 0) continue;
      if (count != 1 || name.rfind("qm-", 0) != 0) return false;
    }
    return true;
  };
  std::map<std::string, int> names;
  EXPECT_TRUE(qmtest::wait_until([&] {
    names = thread_names();
    return settled(names);
  })) << ::testing::PrintToString(names);
}

}  // namespace
