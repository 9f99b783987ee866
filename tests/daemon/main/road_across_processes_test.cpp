// The road of a chord across processes: `quillmar-daemon run` on a shared desktop held by
// `quillmar-desktop serve`, a window opened and the chord typed with the control tool, the output
// read back from the window with the control tool.
#include <gtest/gtest.h>

#include "tests/support/desktop_daemon.h"

namespace {

class RoadAcrossProcesses : public qmtest::DaemonOnDesktop {};

TEST_F(RoadAcrossProcesses, ChordTypedWithTheControlToolReachesTheWindow) {
  home.write("cfg/quillmar.yml",
             "chords:\n"
             "  - keys: tt\n"
             "    text: \"hello\\tthere\\nfriend\"\n");
  ASSERT_TRUE(start()) << show();
  std::string window = open_window("com.apple.TextEdit", "Notes");
  ASSERT_FALSE(window.empty());
  fire("tt");
  EXPECT_TRUE(text_becomes(window, "hello\tthere\nfriend")) << text(window);
  EXPECT_TRUE(daemon->running());
}

}  // namespace
