// Keyboard access taken away and given back while the real daemon runs on a shared desktop: the
// menu and the Doctor say the tap cannot run while it cannot, and chords fire again once access is
// back, whether the daemon finds that out itself or through the Doctor window.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/desktop_daemon.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* ONE_CHORD = "chords:\n  - keys: a\n    text: one\n";
// The same and a sidecar action with no sidecar anywhere: the Doctor has a row missing that has
// nothing to do with the keyboard.
constexpr const char* WITH_A_RUN_CHORD = "chords:\n  - keys: a\n    text: one\n  - keys: r\n    run: \"ulk go\"\n";
constexpr const char* NO_ACCESS_LINE = "  [status] \u26a0 keyboard access not granted";

class KeyboardAccess : public qmtest::DaemonOnDesktop {
 protected:
  static std::string active_line(int chords) {
    return "  [status] \u25cf Active \u00b7 " + std::to_string(chords) + " chords (disabled)\n";
  }
  // The daemon, with no sidecar on its PATH; it may be without keyboard access.
  void launch_daemon() { daemon = launch({"run"}, {{"PATH", "/usr/bin:/bin"}}); }
  void access(const char* on_off) const {
    tool({"set", "accessibility", on_off});
    tool({"set", "listen", on_off});
  }
  std::string open_window() const { return DaemonOnDesktop::open_window("com.apple.TextEdit", "Notes"); }
  // Once the tap runs, types the chord `a` once and waits for the window to read `expected`.
  bool fires(const std::string& window, const std::string& expected) const {
    if (!tap_runs()) return false;
    fire("a");
    return text_becomes(window, expected);
  }
};

TEST_F(KeyboardAccess, RevokedTheMenuAndTheDoctorSaySoAndGrantedAgainChordsFire) {
  home.write("cfg/quillmar.yml", ONE_CHORD);
  launch_daemon();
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
  launch_daemon();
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
