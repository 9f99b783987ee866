/*
 * Checks the two filters that prepare a value for its final form. md turns any of the inputs below
 * into Markdown, passing text on unchanged and writing rows as a pipe table. table turns its input
 * into rows, trying JSON first and then separated text, and reports which separator it tried when
 * the text has no table shape.
 */
#include <gtest/gtest.h>

#include "core/pipe/filter.h"
#include "tests/core/pipe/support.h"

namespace {

using namespace pipe_test;

TEST(MdFilter, Results) {
  struct Case {
    const char* name;
    Value in;
    std::string out;
  };
  // A pipe in a cell is escaped, since it would otherwise start a new cell. LF and CR LF become a
  // br tag because a table row must stay on one line; a lone CR is kept. Short rows are padded
  // with empty cells.
  const Case cases[] = {
      {"text as is", text("# T\n"), "# T\n"},
      {"markdown as is", markdown("*x*"), "*x*"},
      {"lines joined", lines({"a", "b"}), "a\nb"},
      {"rows escaped", rows({{"a|b", "c"}, {"1\n2"}}), "| a\\|b | c |\n| --- | --- |\n| 1<br>2 |  |"},
      {"crlf in a cell", table({{"h"}, {"x\r\ny\rz"}}), "| h |\n| --- |\n| x<br>y\rz |"},
      {"header only", rows({{"a", "b"}}), "| a | b |\n| --- | --- |"},
      {"no rows", rows({}), ""},
  };
  for (const auto& c : cases) {
    auto out = pipe_::md(c.in);
    ASSERT_TRUE(out.ok()) << c.name;
    EXPECT_EQ(*out, markdown(c.out)) << c.name;
  }
}

TEST(TableFilter, Results) {
  struct Case {
    const char* name;
    Value in;
    Rows out;
  };
  // A tab wins over a comma, so "b, x" stays one cell. For JSON objects the keys of all of them
  // form the header, and a null or an absent key gives an empty cell. Nested arrays are written as
  // compact JSON.
  const Case cases[] = {
      {"csv", text("a,b\nc,d"), {{"a", "b"}, {"c", "d"}}},
      {"tsv", text("a\tb\nc\td"), {{"a", "b"}, {"c", "d"}}},
      {"tsv after leading blank line", text("\n  a\tb, x\nc\td"), {{"a", "b, x"}, {"c", "d"}}},
      {"markdown text detected", markdown("a,b\n1,2"), {{"a", "b"}, {"1", "2"}}},
      {"json objects", text(R"([{"a": 1, "b": null}, {"b": "x", "c": true}])"),
       {{"a", "b", "c"}, {"1", "", ""}, {"", "x", "true"}}},
      {"json values", text(R"([1, "x"])"), {{"value"}, {"1"}, {"x"}}},
      {"json object with array", text(R"({"k": [1, 2]})"), {{"k"}, {"[1,2]"}}},
      {"json takes no shape check", text("[]"), {{}}},
      {"not json falls back to csv", text("[x],y\n1,2"), {{"[x]", "y"}, {"1", "2"}}},
      {"rows as they are", rows({{"a"}}), {{"a"}}},
      {"table as it is", table({{"a"}, {"b", "c"}}), {{"a"}, {"b", "c"}}},
      {"lines one column", lines({"a", "b"}), {{"a"}, {"b"}}},
  };
  for (const auto& c : cases) {
    auto out = pipe_::table(c.in);
    // gtest evaluates the streamed message only on failure, so error() is not called on a good
    // result.
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
    EXPECT_EQ(*out, table(c.out)) << c.name;
  }
}

TEST(TableFilter, RefusesTextThatIsNoTable) {
  const std::string csv = "input is not JSON, TSV or CSV (tried CSV: needs 2+ rows of the same 2+ columns)";
  const std::string tsv = "input is not JSON, TSV or CSV (tried TSV: needs 2+ rows of the same 2+ columns)";
  struct Case {
    const char* name;
    Value in;
    std::string error;
  };
  // The 129 nested arrays are well-formed JSON but deeper than the reader takes, so the text falls
  // back to CSV and is refused there for having one line.
  const Case cases[] = {
      {"one line", text("a,b"), csv},
      {"second line short", text("a,b\nc"), csv},
      {"one column", text("a\nb"), csv},
      {"empty", text(""), csv},
      {"ragged tsv", text("a\tb\nc\td\te"), tsv},
      {"broken json, one csv line", text("{\"a\": 1"), csv},
      {"deep json falls back", text(std::string(129, '[') + std::string(129, ']')), csv},
  };
  for (const auto& c : cases) {
    auto out = pipe_::table(c.in);
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error(), c.error) << c.name;
  }
}

}  // namespace
