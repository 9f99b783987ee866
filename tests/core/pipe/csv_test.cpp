/*
 * Runs small CSV texts through parse_csv and compares the rows, covering quoting, line ends,
 * trimming and incomplete input.
 */
#include "core/pipe/csv.h"

#include <gtest/gtest.h>

namespace {

using pipe_::Rows;

// A quote opens a quoted field only as its very first character. In "x, \"a,b\"" a space comes
// first, so the comma still splits and the quotes stay in the text. Rows keep their own lengths,
// blank lines give no row, and an unclosed quote runs to the end of the input without an error.
TEST(ParseCsv, Dialect) {
  struct Case {
    const char* name;
    std::string in;
    Rows rows;
  };
  const Case cases[] = {
      {"fields trimmed", "name, age\n bob ,3", {{"name", "age"}, {"bob", "3"}}},
      {"quoted comma", "\"a,b\",c", {{"a,b", "c"}}},
      {"doubled quote", "\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}},
      {"quote inside a field", "a\"b,c\"", {{"a\"b", "c\""}}},
      {"quote after a space", "x, \"a,b\"", {{"x", "\"a", "b\""}}},
      {"text after closing quote", "\"ab\"cd,e", {{"abcd", "e"}}},
      {"line break in quotes", "\"x\ny\",z", {{"x\ny", "z"}}},
      {"LF, CR and CRLF", "a\r\nb\rc\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"empty lines", "a\n\n\r\n\rb", {{"a"}, {"b"}}},
      {"ragged rows", "a,b,c\nd\ne,", {{"a", "b", "c"}, {"d"}, {"e", ""}}},
      {"only commas", ",", {{"", ""}}},
      {"byte-order mark", "\xEF\xBB\xBFh1,h2\n1,2", {{"h1", "h2"}, {"1", "2"}}},
      {"surrounding white space", "\n \xC2\xA0 a,b\t\n\n", {{"a", "b"}}},
      {"unicode space in field", "\xE3\x80\x80x\xE3\x80\x80,y", {{"x", "y"}}},
      {"unclosed quote", "\"abc,d", {{"abc,d"}}},
      {"empty", "", {}},
      {"only white space", " \n\t ", {}},
  };
  for (const auto& c : cases) {
    auto rows = pipe_::parse_csv(c.in);
    ASSERT_TRUE(rows.ok()) << c.name;
    EXPECT_EQ(*rows, c.rows) << c.name;
  }
}

}  // namespace
