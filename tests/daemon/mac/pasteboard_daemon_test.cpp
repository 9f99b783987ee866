// The user's clipboard while a paste's restore is still to come: a chord fired in that time must
// read and keep the user's clipboard, not the picture the program just pasted. The real daemon on a
// shared desktop, chords fired and the window and clipboard read back with the control tool.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/desktop_daemon.h"

namespace {

class ClipboardBetweenPastes : public qmtest::DaemonOnDesktop {};

// What a pasted picture leaves in a text window.
const std::string PICTURE = "\xef\xbf\xbc";

TEST_F(ClipboardBetweenPastes, ASecondChordDuringTheRestoreDelaySeesAndKeepsTheUsersClipboard) {
  // A picture keeps the program's paste on the clipboard for a second before it is put back.
  home.write("cfg/pic.png", std::string("\x89PNG\r\n\x1a\n", 8) + "picture");
  home.write("cfg/quillmar.yml",
             "chords:\n"
             "  - {keys: p, image: pic.png}\n"
             "  - {keys: c, text: \"<${clipboard}>\"}\n"
             "  - {keys: k, action: clipboard_path}\n");
  ASSERT_TRUE(start()) << show();
  struct Case {
    const char* second;    // the chord fired right after the picture
    std::string expected;  // the window afterwards
    const char* notice;    // what the overlay says then, when it matters
  };
  const Case cases[] = {
      {"p", PICTURE + PICTURE, nullptr},
      {"c", PICTURE + "<user clip>", nullptr},
      // The user's clipboard holds text only: no picture to save.
      {"k", PICTURE, "clipboard has no file or image"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("picture then ") + c.second);
    tool({"clipboard", "user clip"});
    std::string window = open_window("com.apple.TextEdit", "Notes " + std::to_string(++n));
    ASSERT_FALSE(window.empty());
    fire("p");
    fire(c.second);
    if (c.notice) {
      EXPECT_TRUE(shows(c.notice)) << show();
    }
    EXPECT_TRUE(text_becomes(window, c.expected)) << text(window) << "\n" << show();
    EXPECT_TRUE(shows("clipboard: \"user clip\"")) << show();
  }
}

}  // namespace
