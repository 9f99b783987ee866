/*
 * Checks how the json filter turns a JSON text into rows, and how single values become cell texts.
 * The shape of the outermost value decides the header: object keys, the first inner array, or a
 * lone "value" column. The other tests cover refused input, the nesting limit and the size limit.
 */
#include "core/pipe/json.h"

#include <gtest/gtest.h>

#include "core/pipe/filter.h"
#include "tests/core/pipe/support.h"

namespace {

using namespace pipe_test;

// Columns appear in the order their keys are first seen, and a missing key or a null leaves an
// empty cell. An array that mixes objects with other values falls back to the "value" column. An
// empty array gives just an empty header, an empty object an empty header and one empty row.
TEST(JsonFilter, Shapes) {
  struct Case {
    const char* name;
    std::string in;
    Rows out;
  };
  const Case cases[] = {
      {"array of objects", R"([{"a": 1, "b": null}, {"b": "x", "c": true}])",
       {{"a", "b", "c"}, {"1", "", ""}, {"", "x", "true"}}},
      {"single object", R"( {"k": [1, 2]} )", {{"k"}, {"[1,2]"}}},
      {"first of a repeated key", R"([{"a": 1, "a": 2, "b": 3}])", {{"a", "b"}, {"1", "3"}}},
      {"key order of first appearance", R"([{"z": 1}, {"a": 2, "z": 3}])", {{"z", "a"}, {"1", ""}, {"3", "2"}}},
      {"array of arrays", R"([["h1", "h2"], [1, 2.5, null]])", {{"h1", "h2"}, {"1", "2.5", ""}}},
      {"array of values", R"([1, "x"])", {{"value"}, {"1"}, {"x"}}},
      {"mixed array", R"([{"a": 1}, [2]])", {{"value"}, {"{\"a\":1}"}, {"[2]"}}},
      {"empty array", "[]", {{}}},
      {"empty object", "{}", {{}, {}}},
      {"nested values compact, keys sorted", R"([{"o": {"z": 1, "a": [true, null], "z": 2}}])",
       {{"o"}, {"{\"a\":[true,null],\"z\":1}"}}},
      {"numbers as the writer prints them", "[[1.0, -3, 18446744073709551615, 1e2, 0.5]]",
       {{"1.0", "-3", "18446744073709551615", "100.0", "0.5"}}},
      {"strings unescaped", R"([["a\"b\\c\u00e9\n"]])", {{"a\"b\\c\xC3\xA9\n"}}},
      {"unicode white space around", "\xC2\xA0[1]\xE3\x80\x80", {{"value"}, {"1"}}},
  };
  for (const auto& c : cases) {
    auto out = pipe_::json(text(c.in));
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
    EXPECT_EQ(*out, rows(c.out)) << c.name;
  }
}

TEST(JsonFilter, Refusals) {
  struct Case {
    const char* name;
    std::string in;
    std::string error;
  };
  // Invalid JSON and valid JSON of the wrong shape share this one message.
  const std::string not_rows = "not a JSON array of objects (or of arrays)";
  // Objects each with a key of its own: every row gets a cell for every key.
  auto distinct_keys = [](int n) {
    std::string text = "[";
    // For n = 2 this gives [{"k0":1},{"k1":1}], so the grid grows with the square of n.
    for (int i = 0; i < n; ++i) text += (i ? ",{\"k" : "{\"k") + std::to_string(i) + "\":1}";
    return text + "]";
  };
  // 1500 objects and the header make 1501 rows of 1500 columns, or 2251500 cells, above the limit
  // of 2000000. The deep object is never closed, yet the nesting error is reported, because the
  // limit is reached before the end of the text.
  const Case cases[] = {
      {"bare number", "5", not_rows},
      {"bare string", "\"s\"", not_rows},
      {"null", "null", not_rows},
      {"bad json", "[1,", not_rows},
      {"trailing text", "[1] x", not_rows},
      {"two documents", "[1][2]", not_rows},
      {"empty", "", not_rows},
      {"comment", "[1] // c", not_rows},
      {"129 levels", std::string(129, '[') + std::string(129, ']'), "nested deeper than 128 levels"},
      {"deep object", std::string(200, '[') + "{\"a\":" + std::string(200, '['), "nested deeper than 128 levels"},
      {"grid too large", distinct_keys(1500),
       "table of 1501 rows by 1500 columns is too large (at most 2000000 cells)"},
  };
  for (const auto& c : cases) {
    auto out = pipe_::json(text(c.in));
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error(), c.error) << c.name;
  }
}

TEST(JsonFilter, AllowsExactly128Levels) {
  auto out = pipe_::json(text(std::string(128, '[') + std::string(128, ']')));
  ASSERT_TRUE(out.ok()) << out.error();
  // Of the 128 levels, the outer array is the list and the next one its only row, so the cell
  // holds the remaining 126.
  EXPECT_EQ(*out, rows({{std::string(126, '[') + std::string(126, ']')}}));
}

// A string loses its quotes and null becomes empty, so a cell does not show which type it came
// from. Objects and arrays are written compactly with sorted keys.
TEST(JsonCell, Texts) {
  struct Case {
    std::string json;
    std::string cell;
  };
  const Case cases[] = {
      {"null", ""}, {"\"s\"", "s"}, {"true", "true"}, {"false", "false"}, {"-0.25", "-0.25"},
      {"{\"b\": 1, \"a\": {}}", "{\"a\":{},\"b\":1}"}, {"[ ]", "[]"},
  };
  for (const auto& c : cases) {
    auto v = ::json::read(c.json);
    ASSERT_TRUE(v.ok()) << c.json;
    EXPECT_EQ(pipe_::json_cell(*v), c.cell) << c.json;
  }
}

}  // namespace
