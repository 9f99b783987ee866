// The Doctor window of the real daemon on a shared desktop, used with the control tool as a person
// would: its two "Grant…" buttons pressed apart and Return on the first step's button, and the Try
// it window waiting for what the chord types.
#include <gtest/gtest.h>

#include "tests/support/desktop_daemon.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* ACCESSIBILITY_PANE = "Privacy_Accessibility";
constexpr const char* INPUT_MONITORING_PANE = "Privacy_ListenEvent";

// The daemon is launched without waiting for its tap: keyboard access may be off.
class DoctorOnTheDesktop : public qmtest::DaemonOnDesktop {};

TEST_F(DoctorOnTheDesktop, TheTwoGrantButtonsArePressedApartAndReturnPressesTheFirstStepsButton) {
  home.write("cfg/quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  tool({"set", "accessibility", "off"});
  tool({"set", "listen", "off"});
  tool({"set", "grant-on-request", "off"});
  daemon = launch();
  ASSERT_TRUE(shows("[status] \u26a0 keyboard access not granted")) << show();
  tool({"click", "doctor"});
  ASSERT_TRUE(shows("\"quillmar \u2014 Doctor\"")) << show();
  std::string doctor = window_titled("quillmar \u2014 Doctor");
  ASSERT_FALSE(doctor.empty());
  std::string shown = show();
  EXPECT_NE(shown.find("    buttons: 1 [Grant\u2026] (default), 2 [Grant\u2026], "), std::string::npos) << shown;

  // Return in the Doctor window: Accessibility's step comes first and its button is the default.
  ASSERT_TRUE(shows("front: quillmar")) << show();
  tool({"key", "36"});
  ASSERT_TRUE(qmtest::wait_until([&] { return programs().find(ACCESSIBILITY_PANE) != std::string::npos; })) << programs();
  EXPECT_EQ(programs().find(INPUT_MONITORING_PANE), std::string::npos) << programs();

  // A shared label names no one button; the numbers `show` gives do.
  auto ambiguous = tool_run({"press", doctor, "Grant\u2026"});
  EXPECT_EQ(ambiguous.status.code, 1);
  EXPECT_NE(ambiguous.err.find("2 buttons read \"Grant\u2026\""), std::string::npos) << ambiguous.err;
  EXPECT_EQ(tool_run({"press", doctor, "2"}).status.code, 0);
  EXPECT_TRUE(qmtest::wait_until([&] { return programs().find(INPUT_MONITORING_PANE) != std::string::npos; }))
      << programs();
  EXPECT_EQ(tool_run({"press", doctor, "9"}).status.code, 1);
  EXPECT_TRUE(daemon->running());
}

TEST_F(DoctorOnTheDesktop, TryItWaitsForTheChordsOutputNotItsTemplate) {
  home.write("cfg/quillmar.yml", "vars:\n  name: Ada\nchords:\n  - keys: t\n    text: \"hello ${name}\"\n");
  daemon = launch();
  ASSERT_TRUE(shows("[status] \u25cf Active \u00b7 1 chords")) << show();
  tool({"click", "doctor"});
  ASSERT_TRUE(shows("[Try it] (default)")) << show();
  ASSERT_EQ(tool_run({"press", window_titled("quillmar \u2014 Doctor"), "Try it"}).status.code, 0);
  ASSERT_TRUE(shows("\"quillmar \u2014 Try it\"")) << show();
  EXPECT_NE(show().find("Expected: hello Ada"), std::string::npos) << show();

  tool({"flags", "cmd", "alt"});
  tool({"type", "t"});
  tool({"flags"});
  EXPECT_TRUE(shows("\u2713 It works. Chords type into any app the same way.")) << show();
}

}  // namespace
