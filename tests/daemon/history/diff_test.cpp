/*
 * Checks a line diff that returns every line of both texts once, prefixed with a space if shared,
 * a minus if removed or a plus if added. Small inputs are compared as whole lists. Two large ones
 * straddle the size at which the search for common lines gives way to listing the whole middle as
 * changed.
 */
#include "daemon/history/diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(LineDiff, MarksLinesAsUnchangedRemovedOrAdded) {
  struct Case {
    const char* name;
    const char* old_text;
    const char* new_text;
    Lines expected;
  };
  // The longest common run of lines is kept, so the rotation keeps b and c and moves a. On a tie
  // the removal goes first: from x, y to y, x either line could stay, and the result is -x, y, +x.
  // A carriage return is ignored only before a line feed.
  const Case cases[] = {
      {"equal texts", "a\nb\nc\n", "a\nb\nc\n", {" a", " b", " c"}},
      {"both empty", "", "", {}},
      {"empty old", "", "x\ny\n", {"+x", "+y"}},
      {"empty new", "x\ny", "", {"-x", "-y"}},
      {"final line feed only", "a\nb", "a\nb\n", {" a", " b"}},
      {"CRLF against LF", "a\r\nb\r\n", "a\nb\n", {" a", " b"}},
      {"one middle line replaced", "h1\nh2\nold\nt1\nt2\n", "h1\nh2\nnew\nt1\nt2\n",
       {" h1", " h2", "-old", "+new", " t1", " t2"}},
      {"one line each", "x", "y", {"-x", "+y"}},
      {"rotation", "a\nb\nc\n", "b\nc\na\n", {"-a", " b", " c", "+a"}},
      {"repeated lines match by the rules", "a\na\n", "a\n", {" a", "-a"}},
      {"empty line removed", "a\n\nb\n", "a\nb\n", {" a", "-", " b"}},
      {"line added in the middle", "a\nc\n", "a\nb\nc\n", {" a", "+b", " c"}},
      {"removal before addition on ties", "h\nx\ny\nt\n", "h\ny\nx\nt\n", {" h", "-x", " y", "+x", " t"}},
      {"a lone carriage return is kept", "a\r", "a", {"-a\r", "+a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(history::line_diff(c.old_text, c.new_text), c.expected) << c.name;
}

// Middle parts of `old_count` and `new_count` lines sharing one line "c": first of the old part,
// last of the new one. Only the table finds it; the fallback lists everything as changed.
std::vector<std::string> middle_diff(int old_count, int new_count) {
  // The old middle is c, o1, o2 and so on; the new one is n1, n2 and so on, then c. With counts of
  // 2000 each has 1999 lines of its own.
  std::string old_text = "head\nc\n";
  for (int i = 1; i < old_count; ++i) old_text += "o" + std::to_string(i) + "\n";
  old_text += "tail\n";
  std::string new_text = "head\n";
  for (int i = 1; i < new_count; ++i) new_text += "n" + std::to_string(i) + "\n";
  new_text += "c\ntail\n";
  return history::line_diff(old_text, new_text);
}

TEST(LineDiff, TableUpToFourMillionCellsThenFallback) {
  // 2000 x 2000 = 4,000,000 cells: the table, which keeps "c".
  Lines at_limit = middle_diff(2000, 2000);
  // head, 1999 added lines, c, 1999 removed lines and tail. The additions come first because they
  // stand before c in the new text, which puts c at index 2000.
  ASSERT_EQ(at_limit.size(), 1u + 1999 + 1 + 1999 + 1);
  EXPECT_EQ(at_limit.front(), " head");
  EXPECT_EQ(at_limit[1], "+n1");
  EXPECT_EQ(at_limit[1999], "+n1999");
  EXPECT_EQ(at_limit[2000], " c");
  EXPECT_EQ(at_limit[2001], "-o1");
  EXPECT_EQ(at_limit[3999], "-o1999");
  EXPECT_EQ(at_limit.back(), " tail");

  // 2001 x 2000: every old line removed, then every new line added, nothing unchanged between.
  Lines over = middle_diff(2001, 2000);
  // 2001 x 2000 is 4,002,000 cells, over the limit. The shared c is now listed twice, as the first
  // removal and the last addition.
  ASSERT_EQ(over.size(), 1u + 2001 + 2000 + 1);
  EXPECT_EQ(over.front(), " head");
  EXPECT_EQ(over[1], "-c");
  EXPECT_EQ(over[2], "-o1");
  EXPECT_EQ(over[2001], "-o2000");
  EXPECT_EQ(over[2002], "+n1");
  EXPECT_EQ(over[4001], "+c");
  EXPECT_EQ(over.back(), " tail");
  // Skips the first and last entries, head and tail, which stay unchanged even in the fallback.
  for (std::size_t i = 1; i + 1 < over.size(); ++i) EXPECT_NE(over[i][0], ' ') << i;
}

}  // namespace
