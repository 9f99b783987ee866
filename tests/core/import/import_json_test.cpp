/*
 * Runs JSON through import_chords and checks which rows become chords and which notes come back. A
 * row may be an object with named fields or an array read by position as key, text and group. A
 * bad row costs only itself, whereas text that is not JSON, or is nested too deeply, gives no
 * chords and one note starting with "JSON: ".
 */
#include <gtest/gtest.h>

#include "core/import/import.h"
#include "tests/core/import/show_import.h"

namespace {

using test_import::Expected;

// Gives "[[]]" for a depth of 2. The depth must not be negative, since it becomes an unsigned
// length.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ImportJson, ReadsRows) {
  struct Case { std::string text; Expected expected; };
  // Rows that fail to read are noted before rows whose text is empty, so notes can be out of item
  // order: items 2 and 4 come before item 3. A null counts as absent for the value but still as
  // given for the duplicate check, so "replace" with a null "content" is refused.
  const Case cases[] = {
      {R"([{"trigger": ":sig", "replace": "Best"}])", {{"sig: Best"}, {}}},
      {R"({"b": 1, "snippets": [{"keys": "s", "text": "from snippets"}], "a": [{"keys": "a", "text": "from a"}]})",
       {{"a: from a"}, {}}},
      {R"("just a string")", {{}, {}}},
      {"42", {{}, {}}},
      {"{}", {{}, {}}},
      {R"({"rows": 5})", {{}, {}}},
      // Every alias of a field; null counts as absent; unknown members and case variants are ignored.
      {R"([{"abbreviation": "ab", "content": "c1", "group": "g"}, {"keys": null, "snippet": "hello there", "x": 1},
          {"Keys": "kk", "text": "upper case name"}, {"trigger": "tr", "text": null}])",
       {{"ab [g]: c1", "ht: hello there", "ucn: upper case name"}, {"item 4: empty text"}}},
      // A field given twice, under any of its names.
      {R"([{"keys": "a", "trigger": "b", "text": "t"}])", {{}, {"item 1: duplicate field `keys`"}}},
      {R"([{"text": "a", "text": "b"}])", {{}, {"item 1: duplicate field `text`"}}},
      {R"([{"replace": "a", "content": null, "keys": "q"}])", {{}, {"item 1: duplicate field `text`"}}},
      // Rows by position; bad rows are noted and skipped, the others still read.
      {R"([["sig", "Best regards"], 5])",
       {{"sig: Best regards"}, {"item 2: invalid type: integer `5`, expected struct JsonRow"}}},
      {R"([[null, "no key", "grp"], ["a", "b", "c", "d"], [], ["x", 1.5]])",
       {{"nk [grp]: no key"},
        {"item 2: invalid length 4, expected at most 3 elements", "item 4: invalid type: floating point `1.5`, expected a string",
         "item 3: empty text"}}},
      {R"([{"text": true}, "s", {"text": ["x"]}, {"text": {"a": 1}}])",
       {{},
        {"item 1: invalid type: boolean `true`, expected a string", "item 2: invalid type: string \"s\", expected struct JsonRow",
         "item 3: invalid type: sequence, expected a string", "item 4: invalid type: map, expected a string"}}},
      // Repeated top-level names count with their first value; member order is kept as written.
      {R"({"a": 1, "a": [{"text": "second a"}], "b": [{"text": "from b"}]})", {{"fb: from b"}, {}}},
      {" \t\r\n[{\"text\": \"ws\"}]\n\n", {{"w: ws"}, {}}},
      {R"([{"keys": ":Sig", "text": " keep  spaces \n"}])", {{"sig:  keep  spaces \n"}, {}}},
  };
  for (const auto& c : cases)
    EXPECT_IMPORT(import_::import_chords(import_::ImportFormat::Json, c.text, std::nullopt), c.expected, c.text);
}

TEST(ImportJson, TextsThatAreNoJsonGiveOneNote) {
  struct Case { std::string text; std::string note_start; std::string note_end; };
  // End of input is reported one past the last character, so "[1," gives column 4. In the last
  // case the object itself uses one level, so the 128th bracket is the 129th level, at column
  // 6+128 = 134.
  const Case cases[] = {
      {"", "JSON: ", " at line 1 column 1"},
      {"[1,", "JSON: ", " at line 1 column 4"},
      {"[]\n x", "JSON: ", " at line 2 column 2"},
      {"[{\"text\": \"a\"}] []", "JSON: ", " at line 1 column 17"},
      {nested_arrays(129), "JSON: recursion limit exceeded at line 1 column 129", ""},
      {"{\"a\": " + nested_arrays(128) + "}", "JSON: recursion limit exceeded at line 1 column 134", ""},
  };
  for (const auto& c : cases) {
    auto r = import_::import_chords(import_::ImportFormat::Json, c.text, std::nullopt);
    EXPECT_TRUE(r.chords.empty()) << c.text;
    ASSERT_EQ(r.notes.size(), 1u) << c.text;
    EXPECT_TRUE(r.notes[0].starts_with(c.note_start)) << r.notes[0];
    // An empty note_end matches any note; in those cases note_start already holds the full
    // message.
    EXPECT_TRUE(r.notes[0].ends_with(c.note_end)) << r.notes[0];
  }
  // 128 levels still read: the one row is an array whose first element is no string.
  auto deep = import_::import_chords(import_::ImportFormat::Json, nested_arrays(128), std::nullopt);
  // A note about an item, without the "JSON: " start, shows that the parser accepted the depth and
  // only the row was refused.
  EXPECT_EQ(deep.notes, (std::vector<std::string>{"item 1: invalid type: sequence, expected a string"}));
}

}  // namespace
