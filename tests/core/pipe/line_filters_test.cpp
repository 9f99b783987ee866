/*
 * Checks the filters that work on whole lines: splitting text, sorting, and dropping repeats.
 * split_lines is called directly; lines, sort and uniq run through one table that pairs a filter
 * with an input and the value it must give. The expected value fixes the variant as well as the
 * content, so text has to come back as lines while rows stay rows.
 */
#include <gtest/gtest.h>

#include "core/pipe/filter.h"
#include "tests/core/pipe/support.h"

namespace {

using namespace pipe_test;

TEST(SplitLines, CutsAtLineFeedsAndDropsBlankLines) {
  struct Case {
    std::string in;
    std::vector<std::string> out;
  };
  // A line goes when it holds nothing but white space, U+00A0 included; a kept line is not
  // trimmed, so U+3000 stays in front of x. CR is removed only as part of CR LF.
  const Case cases[] = {
      {"a\n\n   \nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a\rb", "c"}},
      {"  a \n\t\n", {"  a "}},
      {"\xC2\xA0\n\xE3\x80\x80x", {"\xE3\x80\x80x"}},
      {"last without LF", {"last without LF"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto out = pipe_::split_lines(text(c.in));
    ASSERT_TRUE(out.ok()) << c.in;
    EXPECT_EQ(*out, c.out) << c.in;
  }
  // Input that already is lines passes untouched, so an empty item survives here.
  auto kept = pipe_::split_lines(lines({"", " x "}));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, (std::vector<std::string>{"", " x "}));
}

TEST(LineFilters, Results) {
  struct Case {
    const char* name;
    pipe_::FilterResult (*filter)(Value);
    Value in;
    Value out;
  };
  // Rows keep their first row in place and order the rest cell by cell, a shorter row before a
  // longer one it begins. Bytes decide: C3 A9 sorts after z, which is 7A. uniq keeps the first of
  // equal items even when they are not neighbours, and a later copy of the header goes too.
  const Case cases[] = {
      {"lines", pipe_::lines, text("a\n\n   \nb"), lines({"a", "b"})},
      {"sort rows keep header", pipe_::sort, rows({{"name", "age"}, {"bob", "3"}, {"al", "4"}}),
       rows({{"name", "age"}, {"al", "4"}, {"bob", "3"}})},
      {"sort upper case first", pipe_::sort, text("a\nB\nb\nA"), lines({"A", "B", "a", "b"})},
      {"sort bytes not locale", pipe_::sort, text("\xC3\xA9\nz\ne"), lines({"e", "z", "\xC3\xA9"})},
      {"sort prefix first", pipe_::sort, rows({{"h"}, {"a", "b"}, {"a"}, {"a", ""}}),
       rows({{"h"}, {"a"}, {"a", ""}, {"a", "b"}})},
      {"sort is stable", pipe_::sort, rows({{"h"}, {"x", "2"}, {"x"}, {"x", "1"}}),
       rows({{"h"}, {"x"}, {"x", "1"}, {"x", "2"}})},
      {"sort header only", pipe_::sort, rows({{"z"}}), rows({{"z"}})},
      {"sort lines", pipe_::sort, lines({"b", "a"}), lines({"a", "b"})},
      {"uniq lines", pipe_::uniq, text("x\ny\nx"), lines({"x", "y"})},
      {"uniq exact", pipe_::uniq, text("x\nx \nX\nx"), lines({"x", "x ", "X"})},
      {"uniq rows with header", pipe_::uniq,
       rows({{"h", "v"}, {"a", "1"}, {"h", "v"}, {"a", "1"}, {"a", "2"}}),
       rows({{"h", "v"}, {"a", "1"}, {"a", "2"}})},
      {"uniq empty", pipe_::uniq, text(""), lines({})},
  };
  for (const auto& c : cases) {
    auto out = c.filter(c.in);
    ASSERT_TRUE(out.ok()) << c.name;
    EXPECT_EQ(*out, c.out) << c.name;
  }
}

}  // namespace
