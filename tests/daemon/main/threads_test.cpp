// Every thread of a running daemon has a name of its own, so a thread list, a sampler or the panic
// hook's report says which one it is.
#include <gtest/gtest.h>

#include <algorithm>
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
  std::map<std::string, int> names;
  ASSERT_TRUE(qmtest::wait_until([&] {
    names = thread_names();
    return std::all_of(started.begin(), started.end(), [&](const std::string& n) { return names.count(n) != 0; });
  })) << ::testing::PrintToString(names);
  for (const auto& [name, count] : names) {
    // The main thread keeps the program's name (cut to the system's 15 characters), and so does a
    // sanitizer's own helper thread.
    if (name == "quillmar-daemon") continue;
    EXPECT_EQ(count, 1) << name;
    // The text library starts a font-loading thread of its own while the diagram warm-up runs.
    if (name.rfind("[pango]", 0) != 0) {
      EXPECT_EQ(name.rfind("qm-", 0), 0u) << name;
    }
  }
}

}  // namespace
