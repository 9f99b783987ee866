/*
 * Checks the YAML reader from text to a tree of yaml::Value nodes, covering scalar typing, style,
 * positions, aliases, tags, limits and error text. Most scalar cases go through value_of, which
 * wraps the input as the value of a one-entry mapping and reads the whole document. The helpers
 * record a failed expectation but still return a default, so one bad row doesn't stop the rest of
 * a table.
 */
#include "core/yaml/read.h"

#include <gtest/gtest.h>

#include <string>

#include "core/yaml/typed.h"

namespace {

using Kind = yaml::Value::Kind;

yaml::Value read_ok(const std::string& text) {
  auto r = yaml::read_document(text);
  EXPECT_TRUE(r.ok()) << text << "\n" << (r.ok() ? "" : yaml::format_error(r.error()));
  return r.ok() ? *r : yaml::Value{};
}

// Returns the formatted error, or an empty string with a recorded failure if the text was read
// after all.
std::string read_error(const std::string& text) {
  auto r = yaml::read_document(text);
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? "" : yaml::format_error(r.error());
}

// The value of the key `v` in a one-entry mapping.
yaml::Value value_of(const std::string& scalar) {
  yaml::Value doc = read_ok("v: " + scalar + "\n");
  // Guards the indexing below: a document that failed to read has no entries, and a default Value
  // lets the caller's comparison fail normally.
  if (doc.kind != Kind::Mapping || doc.entries.size() != 1) return {};
  return doc.entries[0].second;
}

TEST(YamlRead, PlainScalarsFollowTheCoreSchema) {
  struct Case { std::string in; Kind kind; std::string shown; };
  // Integers are kept as a sign and a 64-bit magnitude, so both 18446744073709551615 (2^64 - 1)
  // and its negative are exact, while one more becomes floating point. Near misses stay text:
  // "0o18" has a digit outside octal and "1e" lacks its exponent digits. Quotes or a "!" tag force
  // text, and !!int converts even a quoted "7". A value that doesn't fit its tag, or has a private
  // tag, is kept as Tagged.
  const Case cases[] = {
      {"~", Kind::Null, "null"},
      {"null", Kind::Null, "null"},
      {"Null", Kind::Null, "null"},
      {"NULL", Kind::Null, "null"},
      {"nUll", Kind::Text, "string \"nUll\""},
      {"true", Kind::Bool, "boolean `true`"},
      {"True", Kind::Bool, "boolean `true`"},
      {"FALSE", Kind::Bool, "boolean `false`"},
      {"tRue", Kind::Text, "string \"tRue\""},
      {"yes", Kind::Text, "string \"yes\""},
      {"on", Kind::Text, "string \"on\""},
      {"no", Kind::Text, "string \"no\""},
      {"off", Kind::Text, "string \"off\""},
      {"12", Kind::Int, "integer `12`"},
      {"+12", Kind::Int, "integer `12`"},
      {"-12", Kind::Int, "integer `-12`"},
      {"-0", Kind::Int, "integer `0`"},
      {"0x1F", Kind::Int, "integer `31`"},
      {"0o17", Kind::Int, "integer `15`"},
      {"0o18", Kind::Text, "string \"0o18\""},
      {"0b101", Kind::Text, "string \"0b101\""},
      {"1_000", Kind::Text, "string \"1_000\""},
      {"18446744073709551615", Kind::Int, "integer `18446744073709551615`"},
      {"-18446744073709551615", Kind::Int, "integer `-18446744073709551615`"},
      {"18446744073709551616", Kind::Float, "floating point `18446744073709551616.0`"},
      {"2.50", Kind::Float, "floating point `2.5`"},
      {".5", Kind::Float, "floating point `0.5`"},
      {"5.", Kind::Float, "floating point `5.0`"},
      {"1e3", Kind::Float, "floating point `1000.0`"},
      {"-1.5E-2", Kind::Float, "floating point `-0.015`"},
      {".inf", Kind::Float, "floating point `.inf`"},
      {"-.Inf", Kind::Float, "floating point `-.inf`"},
      {".NaN", Kind::Float, "floating point `.nan`"},
      {"1e", Kind::Text, "string \"1e\""},
      {"300x200", Kind::Text, "string \"300x200\""},
      {"'12'", Kind::Text, "string \"12\""},
      {"\"true\"", Kind::Text, "string \"true\""},
      {"\"~\"", Kind::Text, "string \"~\""},
      {"!!str 12", Kind::Text, "string \"12\""},
      {"! 12", Kind::Text, "string \"12\""},
      {"!!int \"7\"", Kind::Int, "integer `7`"},
      {"!!float 3", Kind::Float, "floating point `3.0`"},
      {"!!bool maybe", Kind::Tagged, "tagged value `tag:yaml.org,2002:bool`"},
      {"!x 5", Kind::Tagged, "tagged value `!x`"},
      {"[a]", Kind::Sequence, "sequence"},
      {"{a: 1}", Kind::Mapping, "map"},
  };
  for (const auto& c : cases) {
    yaml::Value v = value_of(c.in);
    EXPECT_EQ(v.kind, c.kind) << c.in;
    EXPECT_EQ(yaml::describe(v), c.shown) << c.in;
  }
}

TEST(YamlRead, KeepsRawTextStyleAndEmptiness) {
  struct Case { std::string in; std::string text; yaml::ScalarStyle style; bool empty_plain; };
  // `text` holds the scalar before typing, so 0x1F stays "0x1F" and not 31. empty_plain tells a
  // missing value from a quoted empty one, since both have empty text. A literal block keeps its
  // line breaks, and a folded one joins the two lines with a space.
  const Case cases[] = {
      {"0x1F", "0x1F", yaml::ScalarStyle::Plain, false},
      {"", "", yaml::ScalarStyle::Plain, true},
      {"''", "", yaml::ScalarStyle::SingleQuoted, false},
      {"\"a\\tb\"", "a\tb", yaml::ScalarStyle::DoubleQuoted, false},
      {"|\n  x\n  y\n", "x\ny\n", yaml::ScalarStyle::Literal, false},
      {">\n  x\n  y\n", "x y\n", yaml::ScalarStyle::Folded, false},
  };
  for (const auto& c : cases) {
    yaml::Value v = value_of(c.in);
    EXPECT_EQ(v.text, c.text) << c.in;
    EXPECT_EQ(v.style, c.style) << c.in;
    EXPECT_EQ(v.empty_plain, c.empty_plain) << c.in;
  }
}

TEST(YamlRead, EveryNodeKnowsItsLineAndColumn) {
  yaml::Value doc = read_ok("# c\nchords:\n  - keys: ab\n    text: \"h\xc3\xa9\"\n  - {keys: cd}\n");
  ASSERT_EQ(doc.kind, Kind::Mapping);
  EXPECT_EQ(doc.mark.line, 2u);
  EXPECT_EQ(doc.mark.column, 1u);
  const yaml::Value& chords = doc.entries[0].second;
  ASSERT_EQ(chords.items.size(), 2u);
  const yaml::Value& first = chords.items[0];
  EXPECT_EQ(first.mark.line, 3u);
  // An item's position is that of its content, after the dash, not the dash itself.
  EXPECT_EQ(first.mark.column, 5u);
  EXPECT_EQ(first.entries[1].second.mark.line, 4u);
  // Four spaces and the six characters of "text: " put the opening quote in column 11.
  EXPECT_EQ(first.entries[1].second.mark.column, 11u);
  const yaml::Value& flow_keys = chords.items[1].entries[0].second;
  EXPECT_EQ(flow_keys.mark.line, 5u);
  // Inside the flow mapping the brace is in column 5 and "keys: " fills columns 6 to 11, so the
  // value starts in column 12.
  EXPECT_EQ(flow_keys.mark.column, 12u);
}

TEST(YamlRead, AnchorsAndAliases) {
  // An alias takes the anchor most recently defined before it: `e` sees "hi", and `f`, after the
  // name is reused, sees "bye". `c` receives the complete sequence, nested mapping included.
  yaml::Value doc = read_ok("a: &x [1, {b: 2}]\nc: *x\nd: &s hi\ne: *s\nd2: &s bye\nf: *s\n");
  ASSERT_EQ(doc.entries.size(), 6u);
  const yaml::Value& c = doc.entries[1].second;
  ASSERT_EQ(c.kind, Kind::Sequence);
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items[1].entries[0].second.magnitude, 2u);
  EXPECT_EQ(doc.entries[3].second.text, "hi");
  EXPECT_EQ(doc.entries[5].second.text, "bye");  // a later anchor of the same name wins
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Gives `depth` sequences, each the sole item of the one around it; the innermost is empty.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(YamlRead, Failures) {
  // Twelve levels of ten aliases each would be 10^12 nodes.
  std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each line refers ten times to the line before it, so the text grows by a line while its
  // expansion grows tenfold.
  for (int i = 1; i <= 12; ++i) {
    laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) laughs += std::string(j ? ", " : "") + "*a" + std::to_string(i - 1);
    laughs += "]\n";
  }
  struct Case { std::string in; std::string error; };
  // An error inside a node is prefixed with the path to it. An anchor that contains its own alias
  // runs into the same depth limit as real nesting: "a" plus 127 indexes is 128 steps, as is the
  // path for 129 brackets. The alias bomb stops at a3[9], long before the last line; its column is
  // 9 characters of "a3: &a3 [", nine aliases of 5 characters each, plus one, making 55.
  const Case cases[] = {
      {"", "EOF while parsing a value"},
      {"# only a comment\n", "EOF while parsing a value"},
      {"a: 1\n---\nb: 2\n", "deserializing from YAML containing more than one document is not supported"},
      {"a: *nope\n", "a: unknown anchor at line 1 column 4"},
      {"a:\n  - &r [*r]\n", "a" + repeat("[0]", 127) + ": recursion limit exceeded at line 2 column 5"},
      {laughs, "a3[9]: repetition limit exceeded at line 4 column 55"},
      {nested(129), repeat("[0]", 128) + ": recursion limit exceeded at line 1 column 129"},
      // A syntax failure at the very first character carries no position.
      {"]", "did not find expected node content, while parsing a block node"},
      {"a: 'x\n", "found unexpected end of stream at line 2 column 1, while scanning a quoted scalar at line 1 column 4"},
      {"a: b\n  c: d\n", "mapping values are not allowed in this context at line 2 column 4"},
      {"a: \x01\n", "control characters are not allowed at line 1 column 4"},
      {"a: \xff\n", "invalid leading UTF-8 octet at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.in), c.error) << c.in;
  // A view of no text at all (no buffer behind it) fails like an empty text instead of aborting.
  auto nothing = yaml::read_document(std::string_view());
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().message, "EOF while parsing a value");
  // 128 levels still read.
  yaml::Value deep = read_ok(nested(128));
  std::size_t depth = 0;
  // Follows the first item downwards. The innermost sequence is empty, so the break leaves the
  // loop before the null pointer from the step expression could be dereferenced.
  for (const yaml::Value* v = &deep; v->kind == Kind::Sequence; v = v->items.empty() ? nullptr : &v->items[0]) {
    ++depth;
    if (v->items.empty()) break;
  }
  EXPECT_EQ(depth, 128u);
}

TEST(YamlRead, DocumentMarkersAndByteOrderMark) {
  // A marker alone opens a document with an empty node, unlike text without any document, which is
  // an error.
  EXPECT_TRUE(read_ok("---\n").empty_plain);
  // The literal is split because "a" is a hex digit and would otherwise be taken into the \xBF
  // escape.
  EXPECT_EQ(read_ok("\xEF\xBB\xBF" "a: 1\n").kind, Kind::Mapping);
  // The "..." line ends the document without starting another, so this isn't refused as more than
  // one.
  EXPECT_EQ(read_ok("--- \na: 1\n...\n").kind, Kind::Mapping);
}

TEST(YamlRead, TaggedCollectionsKeepTheirTag) {
  // A tagged collection is wrapped: the outer node carries the tag in `text`, and the real
  // sequence is its single item. The standard !!map tag needs no wrapper and gives a plain
  // mapping.
  yaml::Value v = value_of("!pair [a, b]");
  ASSERT_EQ(v.kind, Kind::Tagged);
  EXPECT_EQ(v.text, "!pair");
  ASSERT_EQ(v.items.size(), 1u);
  EXPECT_EQ(v.items[0].kind, Kind::Sequence);
  EXPECT_EQ(value_of("!!map {a: b}").kind, Kind::Mapping);
}

}  // namespace
