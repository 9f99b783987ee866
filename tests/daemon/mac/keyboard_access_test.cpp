// Keyboard access taken away and given back while the real daemon runs on a shared desktop: the
// menu and the Doctor say the tap cannot run while it cannot, and chords fire again once access is
// back, whether the daemon finds that out itself or through the Doctor window.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/sys/process.h"
#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* ONE_CHORD = "chords:\n  - keys: a\n    text: one\n";
// The same and a sidecar action with no sidecar anywhere: the Doctor has a row missing that has
// nothing to do with the keyboard.
constexpr const char* WITH_A_RUN_CHORD = "chords:\n  - keys: a\n    text: one\n  - keys: r\n    run: \"ulk go\"\n";
constexpr const char* NO_ACCESS_LINE = "  [status] \u26a0 keyboard access not granted";

class KeyboardAccess : public ::testing::Test {
 protected:
  qmtest::TempDir home;
  qmtest::Broker broker{home / "desktop"};
  std::string config = home / "cfg/quillmar.yml";

  static std::string active_line(int chords) {
    return "  [status] \u25cf Active \u00b7 " + std::to_string(chords) + " chords (disabled)\n";
  }
  std::unique_ptr<qmtest::Background> start() const {
    return std::make_unique<qmtest::Background>(
        QM_DAEMON_BIN, std::vector<std::string>{"run"},
        std::vector<std::pair<std::string, std::string>>{{"HOME", home.path()},
                                                         {"TZ", "UTC"},
                                                         {"PATH", "/usr/bin:/bin"},
                                                         {"QUILLMAR_DESKTOP", broker.folder()},
                                                         {"QUILLMAR_CONFIG", config}},
        std::vector<std::string>{"USERPROFILE", "QUILLMAR_RESTART"});
  }
  // Runs the control tool; gives its standard output.
  std::string tool(std::vector<std::string> args) const {
    sys::Command command;
    command.program = QM_DESKTOP_BIN;
    command.args = std::move(args);
    command.env_set = {{"HOME", home.path()}, {"QUILLMAR_DESKTOP", broker.folder()}};
    auto ran = sys::run(command, "", 20s);
    return ran ? ran->out : "";
  }
  std::string show() const { return tool({"show"}); }
  bool shows(const std::string& text) const {
    return qmtest::wait_until([&] { return show().find(text) != std::string::npos; });
  }
  void access(const char* on_off) const {
    tool({"set", "accessibility", on_off});
    tool({"set", "listen", on_off});
  }
  std::string open_window() const {
    std::string id = tool({"open", "com.apple.TextEdit", "Notes"});
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
  }
  // Whether the process runs a thread of this name.
  static bool runs_thread(int pid, const std::string& name) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
      if (qmtest::read_file((task.path() / "comm").string()) == name + "\n") return true;
    return false;
  }
  // Types the chord `a` once and waits for the window to read `expected`.
  bool fires(const std::string& window, const std::string& expected) const {
    tool({"flags", "cmd", "alt"});
    tool({"type", "a"});
    tool({"flags"});
    return qmtest::wait_until([&] { return tool({"text", window}) == expected; }, 5s);
  }
};

TEST_F(KeyboardAccess, RevokedTheMenuAndTheDoctorSaySoAndGrantedAgainChordsFire) {
  home.write("cfg/quillmar.yml", ONE_CHORD);
  auto daemon = start();
  ASSERT_TRUE(shows(active_line(1))) << show();
  tool({"click", "doctor"});
  ASSERT_TRUE(shows("labels: quillmar is ready |")) << show();
  // Nothing is missing: the window's refresh ends.
  ASSERT_TRUE(qmtest::wait_until([&] { return !runs_thread(daemon->pid(), "qm-doctor"); }));
  std::string window = open_window();
  ASSERT_TRUE(fires(window, "one")) << show();

  access("off");
  ASSERT_TRUE(shows(NO_ACCESS_LINE)) << show();
  std::string menu = show();
  EXPECT_EQ(menu.find("\u25cf Active"), std::string::npos) << menu;
  EXPECT_NE(menu.find("  [perms] Grant keyboard access\u2026\n"), std::string::npos) << menu;  // enabled
  EXPECT_NE(menu.find("status item: icon warning"), std::string::npos) << menu;
  EXPECT_TRUE(shows("labels: 2 steps left |")) << show();  // the Doctor left open looks again

  access("on");
  ASSERT_TRUE(shows(active_line(1))) << show();
  EXPECT_TRUE(shows("labels: quillmar is ready |")) << show();
  tool({"mouse", "left", window});  // the Doctor came to the front: back to the notes
  EXPECT_TRUE(fires(window, "oneone")) << show();
  EXPECT_TRUE(daemon->running());
}

TEST_F(KeyboardAccess, TheDoctorWindowStartsTheTapOnceBothPermissionsAreGrantedWhateverElseIsMissing) {
  home.write("cfg/quillmar.yml", WITH_A_RUN_CHORD);
  access("off");
  auto daemon = start();
  ASSERT_TRUE(shows(NO_ACCESS_LINE)) << show();
  tool({"click", "doctor"});
  ASSERT_TRUE(shows("\"quillmar \u2014 Doctor\"")) << show();
  ASSERT_TRUE(shows("ulk sidecar")) << show();  // missing, and stays so

  access("on");
  ASSERT_TRUE(shows(active_line(2))) << show();
  std::string window = open_window();
  EXPECT_TRUE(fires(window, "one")) << show();
}

}  // namespace
