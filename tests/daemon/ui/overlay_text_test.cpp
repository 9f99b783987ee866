#include "daemon/ui/overlay_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewLine, LineBreaksBecomeReturnSymbolsThenTheTextIsCut) {
  struct Case {
    const char* text;
    std::size_t limit;
    const char* expected;
  };
  const Case cases[] = {
      {"hello", 40, "hello"},
      {"", 40, ""},
      {"a\nb", 40, "a \u23ce b"},
      {"a\r\nb", 40, "a \u23ce b"},
      {"a\rb", 40, "a \u23ce b"},
      {"\n\n", 40, " \u23ce  \u23ce "},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcdef\u2026"},
      // Characters, not bytes: six two-byte letters fit a limit of 6.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 6, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 6, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u2026"},
      // The break is replaced first, so it counts as its three characters when cutting.
      {"ab\ncd", 4, "ab \u23ce\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(overlay::preview_line(c.text, c.limit), c.expected) << c.text;
}

TEST(PreviewLine, FiftyCharactersWithOneNewlineCutToForty) {
  std::string text = std::string(20, 'a') + "\n" + std::string(29, 'b');
  std::string expected = std::string(20, 'a') + " \u23ce " + std::string(17, 'b') + "\u2026";
  EXPECT_EQ(overlay::preview_line(text, 40), expected);
}

TEST(CollapseSpaces, WordsJoinedBySingleBlanks) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"ab", "ab"},
      {"", ""},
      {"   ", ""},
      {"  a   b  ", "a b"},
      {"a\tb\nc", "a b c"},
      {"a\u00a0\u2003b", "a b"},  // no-break and em spaces are white space too
      {"(not in this app)", "(not in this app)"},
  };
  for (const Case& c : cases) EXPECT_EQ(overlay::collapse_spaces(c.text), c.expected) << c.text;
}

}  // namespace
