/*
 * Checks line splitting, both as a whole list and step by step through a position that the caller
 * keeps.
 */
#include "core/text/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A final line end closes its line without opening an empty one: `a\n` is one line, `a\n\n` is
// two.
TEST(Lines, Split) {
  using Lines = std::vector<std::string_view>;
  struct Case { std::string text; Lines lines; };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a\rb\r"}},  // a lone carriage return is no line end, nor kept off the last line
      {"x\r\n\r\ny", {"x", "", "y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines::split(c.text), c.lines) << c.text;
}

TEST(Lines, NextMovesPastEachLineEnd) {
  std::string_view text = "ab\r\ncd\nef";
  std::size_t pos = 0;
  std::string_view line;
  std::vector<std::size_t> ends;
  while (lines::next(text, pos, line)) ends.push_back(pos);
  // Positions count the line end: `ab\r\n` ends at 4, `cd\n` at 7, and `ef` at the text's size, 9.
  EXPECT_EQ(ends, (std::vector<std::size_t>{4, 7, 9}));
  EXPECT_FALSE(lines::next(text, pos, line));
}

}  // namespace
