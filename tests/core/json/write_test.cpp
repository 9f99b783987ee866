/*
 * Checks the exact text the JSON writer produces for numbers, strings, arrays and objects, in
 * compact and in indented form. Expected values are compared byte for byte, so a change in key
 * order, escaping or spacing shows up here.
 */
#include "core/json/write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Whole numbers keep ".0" so that they still read as doubles. Exponents start at 1e16 on the large
// side and at 1e-6 on the small side, while 0.00001 is written out. JSON has no infinity or NaN,
// so both become null.
TEST(JsonWrite, ShortestNumbersReadBackExactly) {
  struct Case { double in; const char* out; };
  const Case cases[] = {
      {0.0, "0.0"},         {-0.0, "-0.0"},        {1.0, "1.0"},
      {-2.5, "-2.5"},       {0.1, "0.1"},          {0.3, "0.3"},
      {1.0 / 3, "0.3333333333333333"},             {100.0, "100.0"},
      {1e15, "1000000000000000.0"},                {1e16, "1e16"},
      {1.5e17, "1.5e17"},   {1e21, "1e21"},        {0.001, "0.001"},
      {0.0001, "0.0001"},   {0.00001, "0.00001"}, {1e-6, "1e-6"},     {1.25e-7, "1.25e-7"},
      {123456.789, "123456.789"},                  {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_double(c.in), c.out) << c.out;
}

// Byte order puts "B" (0x42) before "a" (0x61), and the two-byte letter starting with 0xC3 last.
TEST(JsonWrite, CompactSortsKeysByBytes) {
  json::Object o;
  o["b"] = 1;
  o["a"] = json::Array{true, nullptr, 2.5, "x"};
  o["B"] = json::Object{};
  o["\xc3\xa9"] = std::uint64_t{18446744073709551615ull};
  EXPECT_EQ(json::write(o), "{\"B\":{},\"a\":[true,null,2.5,\"x\"],\"b\":1,\"\xc3\xa9\":18446744073709551615}");
}

TEST(JsonWrite, EscapesControlCharactersOnly) {
  EXPECT_EQ(json::write("a\"b\\c\n\t\r\b\f\x01\x1f\x7f \xe2\x86\x92"),
            "\"a\\\"b\\\\c\\n\\t\\r\\b\\f\\u0001\\u001f\x7f \xe2\x86\x92\"");
}

// The bad 0xC3 does not swallow the "(" after it, and the cut-off sequence E2 82 gives one
// replacement, not two.
TEST(JsonWrite, IllFormedUtf8BecomesReplacementCharacters) {
  // keys and values alike; one U+FFFD per maximal bad subpart
  EXPECT_EQ(json::write(json::Object{{"k\xff", "a\xc3(\xe2\x82"}}),
            "{\"k\xef\xbf\xbd\":\"a\xef\xbf\xbd(\xef\xbf\xbd\"}");
}

TEST(JsonWrite, PrettyIndentsTwoSpaces) {
  json::Object o;
  o["ok"] = true;
  o["rows"] = json::Array{1, json::Object{{"k", "v"}}};
  o["empty"] = json::Array{};
  EXPECT_EQ(json::write_pretty(o),
            "{\n  \"empty\": [],\n  \"ok\": true,\n  \"rows\": [\n    1,\n    {\n      \"k\": \"v\"\n    }\n  ]\n}");
}

TEST(JsonWrite, PrettyAtDepthReadsAsInsideTheWhole) {
  // An element written alone at depth 2 is the text it has inside {"rows": [...]}.
  json::Object element{{"k", json::Array{"a", json::Object{}}}, {"n", 1}};
  std::string alone;
  // The first line gets no indent, since the caller has already placed it. At depth 2 the members
  // are indented by six spaces and the closing brace by four.
  json::append_pretty(alone, element, 2);
  EXPECT_EQ(alone, "{\n      \"k\": [\n        \"a\",\n        {}\n      ],\n      \"n\": 1\n    }");
  std::string whole = json::write_pretty(json::Object{{"rows", json::Array{element}}});
  EXPECT_EQ(whole, "{\n  \"rows\": [\n    " + alone + "\n  ]\n}");
}

}  // namespace
