#include "daemon/edit/scalar.h"

#include <gtest/gtest.h>

namespace {

TEST(CleanScalar, CutsTheCommentThenTrimsThenStripsQuotes) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"ab", "ab"},
      {"   ab  ", "ab"},
      {"'ab'  # note", "ab"},
      {"\"ab\"", "ab"},
      // every quotation mark at both ends, not one matching pair
      {"\"'ab'\"", "ab"},
      {"'ab", "ab"},
      // the cut at " #" comes before the quotes are removed, also inside them
      {"\"a #b\"", "a"},
      {"a#b", "a#b"},
      {"it's", "it's"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(edit::clean_scalar(c.in), c.out) << c.in;
}

TEST(QuoteValue, JsonEscapesOnOneLine) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"hi", "\"hi\""},
      {"", "\"\""},
      {"a\tb", "\"a\\tb\""},
      {"say \"x\"", "\"say \\\"x\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"l1\nl2\r\f\b", "\"l1\\nl2\\r\\f\\b\""},
      {std::string("\x01", 1), "\"\\u0001\""},
      {"a/b é ${x}", "\"a/b é ${x}\""},
      // a YAML reader takes U+2028 for a line break: written raw it would not come back
      {"a\u2028b", "\"a\\u2028b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(edit::quote_value(c.in), c.out) << c.in;
}

}  // namespace
