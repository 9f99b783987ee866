/*
 * Checks how text is cut into lines and put back together, and how a line's leading white space is
 * measured. A round trip does not keep every byte: carriage returns before line feeds are dropped,
 * and a missing final line feed is added.
 */
#include "daemon/edit/lines.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(SplitLines, LineFeedsEndLinesAndTakeACarriageReturnWithThem) {
  struct Case { std::string text; Lines lines; };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      // a carriage return without a line feed after it stays
      {"a\r\nb\r", {"a", "b\r"}},
      {"a\rb\n", {"a\rb"}},
      {"a\n\n\nb\n", {"a", "", "", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(edit::owned_lines(c.text), c.lines) << c.text;
}

// The flag matters only when there is nothing to write: no lines give "" or, when asked, "\n".
TEST(JoinLines, OneFinalLineFeedUnlessEmptyAndNotAsked) {
  EXPECT_EQ(edit::join_lines({}, false), "");
  EXPECT_EQ(edit::join_lines({}, true), "\n");
  EXPECT_EQ(edit::join_lines({"a", "b"}, false), "a\nb\n");
  EXPECT_EQ(edit::join_lines({"a", "b"}, true), "a\nb\n");
  EXPECT_EQ(edit::join_lines({""}, false), "");
  // carriage-return line ends come back as plain line feeds
  EXPECT_EQ(edit::join_lines(edit::owned_lines("a\r\nb\r\n"), true), "a\nb\n");
}

TEST(Indentation, CountsBytesOfWhiteSpace) {
  EXPECT_EQ(edit::indentation(""), 0u);
  EXPECT_EQ(edit::indentation("a  "), 0u);
  EXPECT_EQ(edit::indentation("  - a"), 2u);
  EXPECT_EQ(edit::indentation("\t- a"), 1u);
  // The width is a count of bytes, not of columns or characters, so it can serve as an offset into
  // the line.
  EXPECT_EQ(edit::indentation("\u00a0a"), 2u);  // two bytes of UTF-8
  EXPECT_EQ(edit::indentation("   "), 3u);
  EXPECT_TRUE(edit::is_blank(""));
  EXPECT_TRUE(edit::is_blank(" \t "));
  EXPECT_FALSE(edit::is_blank("  #"));
}

}  // namespace
