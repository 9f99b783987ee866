/*
 * Runs the csv and tsv filters on text and on lines and compares the rows they give.
 */
#include <gtest/gtest.h>

#include "core/pipe/filter.h"
#include "tests/core/pipe/support.h"

namespace {

using namespace pipe_test;

TEST(ReadFilters, TextIntoRows) {
  struct Case {
    const char* name;
    pipe_::FilterResult (*filter)(Value);
    Value in;
    Value out;
  };
  // Lines are read as if joined by line feeds, so a quote opened in one item can close in the next
  // and the cell holds the break. A quote inside a cell is an ordinary character. A trailing tab
  // yields an empty last cell.
  const Case cases[] = {
      {"csv quoted comma, trimmed, stray quote", pipe_::csv, text("\"a, b\" , c \nx\"y, z"),
       rows({{"a, b", "c"}, {"x\"y", "z"}})},
      {"csv of lines", pipe_::csv, lines({"a,b", "c,d"}), rows({{"a", "b"}, {"c", "d"}})},
      {"csv quote across lines", pipe_::csv, lines({"\"a", "b\",c"}), rows({{"a\nb", "c"}})},
      {"csv empty", pipe_::csv, text(""), rows({})},
      {"tsv trims pieces", pipe_::tsv, text("a\t b \t\nc\r\n\n"), rows({{"a", "b", ""}, {"c"}})},
      {"tsv of lines", pipe_::tsv, lines({"x\ty"}), rows({{"x", "y"}})},
      {"tsv keeps commas", pipe_::tsv, text("a,b\tc"), rows({{"a,b", "c"}})},
  };
  for (const auto& c : cases) {
    auto out = c.filter(c.in);
    ASSERT_TRUE(out.ok()) << c.name;
    EXPECT_EQ(*out, c.out) << c.name;
  }
}

}  // namespace
