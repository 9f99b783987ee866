// The text typed before a chord's output is not the text before the caret any more: chords that
// work on the last typed text (a pipe over it, `${last}`, the fallback of `${selection}`) take only
// what was typed since, and never delete back over output the program put in. The real daemon on a
// shared desktop, the keys typed and the window read back with the control tool.
#include <gtest/gtest.h>

#include "tests/support/desktop_daemon.h"

namespace {

class TypedAfterOutput : public qmtest::DaemonOnDesktop {};

TEST_F(TypedAfterOutput, ChordsOnTheTypedTextTakeOnlyWhatWasTypedSinceTheLastOutput) {
  home.write("cfg/quillmar.yml",
             "chords:\n"
             "  - {keys: w, text: WORKS}\n"
             "  - {keys: m, md: \"**MD**\"}\n"
             "  - {keys: u, pipe: last | upper}\n"
             "  - {keys: l, text: \"<${last}>\"}\n"
             "  - {keys: s, text: \"[${selection}]\"}\n");
  ASSERT_TRUE(start()) << show();
  // The application takes a paste from the clipboard when it gets to the command-V, which on a
  // busy machine can come after the user's clipboard is back: the user's clipboard holds the same
  // text, so the window shows the same whichever comes first.
  tool({"clipboard", "**MD**"});
  struct Case {
    const char* earlier;  // the chord whose output comes between the two typings
    const char* earlier_output;
    const char* later;    // the chord over the typed text
    const char* expected;
  };
  const Case cases[] = {
      {"w", "abc WORKS", "u", "abc WORKS DEF"},
      {"w", "abc WORKS", "l", "abc WORKS< def>"},
      {"w", "abc WORKS", "s", "abc WORKS[ def]"},
      {"m", "abc **MD**", "u", "abc **MD** DEF"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.earlier) + " then " + c.later);
    std::string window = open_window("com.apple.TextEdit", "Notes " + std::to_string(++n));
    ASSERT_FALSE(window.empty());
    type("abc ");
    ASSERT_TRUE(text_becomes(window, "abc ")) << text(window);
    fire(c.earlier);
    ASSERT_TRUE(text_becomes(window, c.earlier_output)) << text(window) << "\n" << show();
    type(" def");
    ASSERT_TRUE(text_becomes(window, std::string(c.earlier_output) + " def")) << text(window);
    fire(c.later);
    EXPECT_TRUE(text_becomes(window, c.expected)) << text(window);
  }
}

}  // namespace
