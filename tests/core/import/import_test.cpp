/*
 * Checks the parts of the import that do not depend on one source format: looking up a format by
 * name, giving every chord a key, dropping empty texts and ordering the notes. Most tests build a
 * small csv text with rows(), pass it to import_chords and compare chords, suggested keys and
 * notes. Keys are settled in source order, so an earlier item can take a key that a later one asks
 * for.
 */
#include "core/import/import.h"

#include <gtest/gtest.h>

#include "tests/core/import/show_import.h"

namespace {

using test_import::Lines;

// Case is ignored but white space is not trimmed, so "CSV" is found while "yaml " and " csv" are
// not.
TEST(Import, FormatNames) {
  struct Case { std::string name; std::optional<import_::ImportFormat> format; };
  const Case cases[] = {
      {"csv", import_::ImportFormat::Csv},     {"CSV", import_::ImportFormat::Csv},     {"tsv", import_::ImportFormat::Tsv},
      {"json", import_::ImportFormat::Json},   {"yaml", import_::ImportFormat::Yaml},   {"Yml", import_::ImportFormat::Yaml},
      {"md", import_::ImportFormat::Md},       {"MarkDown", import_::ImportFormat::Md}, {"espanso", import_::ImportFormat::Espanso},
      {"jsonl", std::nullopt},            {"yaml ", std::nullopt},            {"", std::nullopt},
      {" csv", std::nullopt},             {"xls", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(import_::parse_format_name(c.name), c.format) << c.name;
}

// One body per line, read as a csv file with the columns keys and text.
std::string rows(const std::vector<std::pair<std::string, std::string>>& keyed_texts) {
  // Texts are quoted so that they can hold commas and line breaks. Quotes are not doubled and keys
  // are not quoted, so a text must not contain a double quote, nor a key a comma.
  std::string csv = "keys,text\n";
  for (const auto& [k, t] : keyed_texts) csv += k + ",\"" + t + "\"\n";
  return csv;
}

// A source key is trimmed, lower-cased and kept if it is usable and still free. Otherwise the key
// comes from up to four initials of the text, or from the first free k1, k2 and so on. With a
// prefix, a counter replaces the initials: "My Pack!" is reduced to "mypac", giving "mypac1" and
// "mypac2".
TEST(Import, SettlesKeys) {
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, std::string>> items;  // source key (may be empty), text
    std::optional<std::string> prefix;
    Lines chords;
    // Only the keys the import made up, in chord order; keys taken from the source are not listed.
    Lines suggested;
  };
  const Case cases[] = {
      {"initials", {{"", "Best regards from Alice"}, {"", "see you later, alligator!"}, {"", "\xE2\x80\x94 hi there"}},
       std::nullopt, {"brfa: Best regards from Alice", "syla: see you later, alligator!", "ht: \xE2\x80\x94 hi there"},
       {"brfa", "syla", "ht"}},
      {"no initials", {{"", "!!!"}, {"", "\xC2\xA1Hola!"}}, std::nullopt, {"k1: !!!", "k2: \xC2\xA1Hola!"}, {"k1", "k2"}},
      {"at most four", {{"", "a b c d e f"}}, std::nullopt, {"abcd: a b c d e f"}, {"abcd"}},
      {"same initials", {{"", "big red"}, {"", "Bad Rug"}, {"", "b\xC2\xA0r"}}, std::nullopt,
       {"br: big red", "k1: Bad Rug", "k2: b\xC2\xA0r"}, {"br", "k1", "k2"}},
      {"source keys kept, lowered and trimmed", {{" SIG ", "x"}, {"a1", "y"}}, std::nullopt, {"sig: x", "a1: y"}, {}},
      {"unusable source keys", {{"toolongky", "nine bytes"}, {"a-b", "dash"}, {"\xC3\xA9t\xC3\xA9", "accent"}}, std::nullopt,
       {"nb: nine bytes", "d: dash", "a: accent"}, {"nb", "d", "a"}},
      {"repeated source key", {{"ab", "first"}, {"ab", "second"}}, std::nullopt, {"ab: first", "s: second"}, {"s"}},
      {"own key equal to an earlier made-up key", {{"", "big red"}, {"br", "mine"}}, std::nullopt,
       {"br: big red", "m: mine"}, {"br", "m"}},
      {"made-up key skips used keys", {{"k1", "taken"}, {"", "!"}}, std::nullopt, {"k1: taken", "k2: !"}, {"k2"}},
      {"prefix", {{"", "Best regards"}, {"ok", "kept"}, {"", "more"}}, "My Pack!",
       {"mypac1: Best regards", "ok: kept", "mypac2: more"}, {"mypac1", "mypac2"}},
      {"prefix without key characters", {{"", "one"}, {"", "two"}}, "--", {"1: one", "2: two"}, {"1", "2"}},
      {"empty prefix", {{"", "one"}}, "", {"1: one"}, {"1"}},
      {"prefix counter skips source keys", {{"ab1", "x"}, {"", "y"}}, "ab", {"ab1: x", "ab2: y"}, {"ab2"}},
      {"text kept as written", {{"sp", "  two\nlines  "}}, std::nullopt, {"sp:   two\nlines  "}, {}},
  };
  for (const auto& c : cases) {
    auto r = import_::import_chords(import_::ImportFormat::Csv, rows(c.items), c.prefix);
    EXPECT_EQ(test_import::chords(r), c.chords) << c.label;
    EXPECT_EQ(r.suggested_keys, c.suggested) << c.label;
    // Replacing an unusable or repeated source key leaves no note; it shows only in
    // suggested_keys.
    EXPECT_TRUE(r.notes.empty()) << c.label;
  }
}

TEST(Import, EmptyTextsAreDroppedWithoutTakingKeysOrCounter) {
  auto r = import_::import_chords(import_::ImportFormat::Csv, rows({{"ab", " "}, {"", "!"}, {"ab", "x"}, {"", "\n"}, {"", "?"}}),
                             std::nullopt);
  EXPECT_EQ(test_import::chords(r), (Lines{"k1: !", "ab: x", "k2: ?"}));
  EXPECT_EQ(r.notes, (Lines{"line 2: empty text", "line 5: empty text"}));
}

// Notes are not sorted by item: the reader goes through the whole source before empty texts are
// dropped, so item 2 comes before item 1.
TEST(Import, ReaderNotesComeBeforeEmptyTextNotes) {
  auto r = import_::import_chords(import_::ImportFormat::Json, R"([{"text": ""}, 7, {"text": "ok"}])", std::nullopt);
  EXPECT_EQ(r.notes, (Lines{"item 2: invalid type: integer `7`, expected struct JsonRow", "item 1: empty text"}));
}

// The prefix is cut to five characters, which leaves room for three digits in eight. Counter 1000
// makes the key nine characters long, and it is neither shortened nor refused.
TEST(Import, ThousandthPrefixedKeyHasNineCharacters) {
  std::vector<std::pair<std::string, std::string>> items(1000, {"", "x"});
  auto r = import_::import_chords(import_::ImportFormat::Csv, rows(items), "abcdefg");
  ASSERT_EQ(r.chords.size(), 1000u);
  EXPECT_EQ(r.chords[998].keys, "abcde999");
  EXPECT_EQ(r.chords[999].keys, "abcde1000");
}

// A lone byte-order mark counts as empty text. The table formats then miss their header, and
// Markdown simply has no sections.
TEST(Import, EmptyTextInEveryFormat) {
  EXPECT_EQ(import_::import_chords(import_::ImportFormat::Csv, "", std::nullopt).notes,
            (Lines{"header needs a `text` column (keys,text[,group])"}));
  EXPECT_EQ(import_::import_chords(import_::ImportFormat::Tsv, "\xEF\xBB\xBF", std::nullopt).notes,
            (Lines{"header needs a `text` column (keys,text[,group])"}));
  EXPECT_TRUE(import_::import_chords(import_::ImportFormat::Md, "", std::nullopt).notes.empty());
  auto json = import_::import_chords(import_::ImportFormat::Json, "", std::nullopt);
  // Stops the test before notes[0] is read from an empty list. Only the start of the parser's
  // message is fixed.
  ASSERT_EQ(json.notes.size(), 1u);
  EXPECT_TRUE(json.notes[0].starts_with("JSON: "));
}

}  // namespace
