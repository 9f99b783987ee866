/*
 * Checks how a vault file is written as JSON, which JSON is accepted when reading, and the exact
 * message for each refused input. Writing starts from a hand-built `VaultFile`; reading goes
 * through a helper that unwraps the result, and one test joins the two by parsing the text just
 * written. Reading accepts more than writing produces, such as arrays in place of objects and keys
 * in another order, so accepted forms are compared as parsed values. Salts, nonces and ciphertexts
 * are handled as plain strings here.
 */
#include "core/vault/file.h"

#include <gtest/gtest.h>

namespace {

using vault::Entry;
using vault::Sealed;
using vault::VaultFile;

// A refused text is recorded as a test failure and an empty `VaultFile` returned, so the caller's
// own checks still run and may fail after it.
VaultFile parsed(std::string_view text) {
  auto r = vault::parse_file(text);
  EXPECT_TRUE(r.ok()) << (r ? "" : vault::describe_error(r.error()));
  return r ? *r : VaultFile{};
}

// Sets only the salt and the wrapped key. Version, key derivation settings and the empty entry map
// come from the defaults of `VaultFile`, which the next test spells out.
VaultFile sample() {
  VaultFile f;
  f.salt = "c2FsdHNhbHRzYWx0c2FsdA==";
  f.wrapped_key = Sealed{"TTTT", "CCCC"};
  return f;
}

TEST(VaultFileText, NewVaultHasEmptyEntriesAndNoFinalLineBreak) {
  // The text is compared byte for byte, so field order, the two-space indent and `{}` for no
  // entries are all fixed by this test.
  EXPECT_EQ(vault::file_text(sample()),
            "{\n"
            "  \"version\": 1,\n"
            "  \"kdf\": {\n"
            "    \"m_kib\": 65536,\n"
            "    \"t\": 3,\n"
            "    \"p\": 1\n"
            "  },\n"
            "  \"salt\": \"c2FsdHNhbHRzYWx0c2FsdA==\",\n"
            "  \"wrapped_key\": {\n"
            "    \"nonce\": \"TTTT\",\n"
            "    \"ct\": \"CCCC\"\n"
            "  },\n"
            "  \"entries\": {}\n"
            "}");
}

TEST(VaultFileText, EntriesInByteOrderWithTombstonesAndNegativeTimes) {
  VaultFile f = sample();
  // Entries are added as b, B, a and have to come out as B, a, b: capitals have lower byte values
  // than small letters.
  f.entries["b"] = Entry{5, Sealed{"bn", "bc"}};
  // An entry without sealed data is a tombstone. It keeps its time, and the `sealed` key is left
  // out rather than written as null.
  f.entries["B"] = Entry{-3, std::nullopt};
  f.entries["a"] = Entry{1700000000000, Sealed{"an", "a\"c"}};
  std::string text = vault::file_text(f);
  // Only the part from `entries` on is compared, since the test before covers the head.
  EXPECT_EQ(text.substr(text.find("\"entries\"")),
            "\"entries\": {\n"
            "    \"B\": {\n"
            "      \"updated_at\": -3\n"
            "    },\n"
            "    \"a\": {\n"
            "      \"updated_at\": 1700000000000,\n"
            "      \"sealed\": {\n"
            "        \"nonce\": \"an\",\n"
            "        \"ct\": \"a\\\"c\"\n"
            "      }\n"
            "    },\n"
            "    \"b\": {\n"
            "      \"updated_at\": 5,\n"
            "      \"sealed\": {\n"
            "        \"nonce\": \"bn\",\n"
            "        \"ct\": \"bc\"\n"
            "      }\n"
            "    }\n"
            "  }\n"
            "}");
  // Reading the text back must restore the same value, including the quote that was escaped in
  // `a"c`.
  EXPECT_EQ(parsed(text), f);
}

TEST(VaultFileRead, AcceptedForms) {
  // Unknown keys are skipped, the version is kept as it is, both tombstone spellings read alike,
  // and a name given twice keeps the later entry.
  VaultFile f = parsed(R"({
    "version": 7,
    "extra": [1, 2, {"deep": [null, true, -1.5e3]}],
    "kdf": {"p": 2, "t": 1, "m_kib": 64},
    "salt": "c2FsdHNhbHQ=",
    "wrapped_key": {"ct": "Y3Q=", "nonce": "bm9uY2U="},
    "entries": {
      "gone": {"updated_at": 3},
      "nulled": {"sealed": null, "updated_at": 4},
      "x\u00e9\ud83d\ude00": {"updated_at": 1, "sealed": {"nonce": "n", "ct": "c"}},
      "twice": {"updated_at": 1},
      "twice": {"updated_at": 2, "sealed": ["n2", "c2"]}
    }
  })");
  EXPECT_EQ(f.version, 7u);
  // The order here is `m_kib`, `t`, `p`. The object above gives them in reverse, so this shows
  // that they are matched by name.
  EXPECT_EQ(f.kdf, (vault::KdfParams{64, 1, 2}));
  EXPECT_EQ(f.wrapped_key, (Sealed{"bm9uY2U=", "Y3Q="}));
  EXPECT_EQ(f.entries.at("gone"), (Entry{3, std::nullopt}));
  EXPECT_EQ(f.entries.at("nulled"), (Entry{4, std::nullopt}));
  EXPECT_EQ(f.entries.at("x\xc3\xa9\xf0\x9f\x98\x80"), (Entry{1, Sealed{"n", "c"}}));
  // The later of the two entries wins as a whole, and its sealed data is in array form inside an
  // entry in object form.
  EXPECT_EQ(f.entries.at("twice"), (Entry{2, Sealed{"n2", "c2"}}));

  // Saving a file that was read keeps its version of 7 but drops the unknown key, as `VaultFile`
  // has no place for it.
  std::string saved = vault::file_text(f);
  EXPECT_NE(saved.find("\"version\": 7,"), std::string::npos);
  EXPECT_EQ(saved.find("extra"), std::string::npos);

  // The array form reads like the object form.
  VaultFile arrays = parsed(R"([7, [64, 1, 2], "c2FsdHNhbHQ=", ["bm9uY2U=", "Y3Q="],
                                {"gone": [3, null], "twice": {"updated_at": 2, "sealed": ["n2", "c2"]}}])");
  EXPECT_EQ(arrays.version, 7u);
  // In the array form values are matched by position, so 64, 1, 2 has to follow the order of the
  // fields.
  EXPECT_EQ(arrays.kdf, f.kdf);
  EXPECT_EQ(arrays.salt, f.salt);
  EXPECT_EQ(arrays.wrapped_key, f.wrapped_key);
  EXPECT_EQ(arrays.entries.at("gone"), f.entries.at("gone"));
  EXPECT_EQ(arrays.entries.at("twice"), f.entries.at("twice"));
}

TEST(VaultFileRead, Failures) {
  struct Case {
    std::string_view text, message;
  };
  // Parsing stops at the first problem, so `{"kdf": true}` reports the wrong type and not the
  // missing version. A duplicate field is reported at its second key, before the value is read,
  // while a missing one shows only at the closing brace of its object. Array forms need their
  // exact length, and `entries` has no array form at all. Numbers just past the limit are refused:
  // 4294967296 for the version and 9223372036854775808 for a time.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"5", "invalid type: integer `5`, expected struct VaultFile at line 1 column 1"},
      {"\"x\"", "invalid type: string \"x\", expected struct VaultFile at line 1 column 3"},
      {"null", "invalid type: null, expected struct VaultFile at line 1 column 4"},
      {"[1, [8,1,1], \"\", [\"\",\"\"]]", "invalid length 4, expected struct VaultFile with 5 elements at line 1 column 25"},
      {"[1, [8,1,1], \"\", [\"\",\"\"], {}, 6]",
       "invalid length 6, expected struct VaultFile with 5 elements at line 1 column 32"},
      {"{\"kdf\": [8, 1]}", "invalid length 2, expected struct KdfParams with 3 elements at line 1 column 14"},
      {"{\"kdf\": true}", "invalid type: boolean `true`, expected struct KdfParams at line 1 column 12"},
      {"{\"wrapped_key\": \"abc\"}", "invalid type: string \"abc\", expected struct Sealed at line 1 column 21"},
      {"{\"wrapped_key\": [\"a\"]}", "invalid length 1, expected struct Sealed with 2 elements at line 1 column 21"},
      {"{\"entries\": {\"a\": 5}}", "invalid type: integer `5`, expected struct Entry at line 1 column 19"},
      {"{\"entries\": {\"a\": [1, null, 2]}}",
       "invalid length 3, expected struct Entry with 2 elements at line 1 column 30"},
      {"{\"entries\": [1]}", "invalid type: sequence, expected a map at line 1 column 13"},
      {"{\"version\": 1, \"version\": 2}", "duplicate field `version` at line 1 column 24"},
      {"{\"version\": 1}", "missing field `kdf` at line 1 column 14"},
      {"{\"version\": 1, \"kdf\": [8, 1, 1], \"salt\": \"\", \"wrapped_key\": [\"\", \"\"], \"entries\": {\n"
       "\"a\": {\"sealed\": null}\n}}",
       "missing field `updated_at` at line 2 column 21"},
      {"{\"entries\": {\"a\": {\"updated_at\": 1, \"sealed\": null, \"sealed\": null}}}",
       "duplicate field `sealed` at line 1 column 60"},
      {"{\"version\": 4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
      {"{\"version\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {"{\"entries\": {\"a\": {\"updated_at\": 1.5}}}",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 36"},
      {"{\"entries\": {\"a\": {\"updated_at\": 9223372036854775808}}}",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 52"},
      {"{\"salt\": 1}", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {"[1, [8, 1, 1], \"\", [\"\", \"\"], {}] {}", "trailing characters at line 1 column 34"},
      {"{\"version\" 1}", "expected `:` at line 1 column 12"},
      {"{\"version\": 1,", "EOF while parsing an object at line 1 column 14"},
      {"{\"extra\": [1, 2,]}", "trailing comma at line 1 column 17"},
      {"{\"extra\": [1 2]}", "expected `,` or `]` at line 1 column 14"},
      {"{\"extra\": tru}", "expected value at line 1 column 14"},
      {"{\"salt\": \"a\\qb\"}", "invalid escape at line 1 column 13"},
      {"{\"salt\": \"\\ud800x\"}", "lone leading surrogate in hex escape at line 1 column 16"},
      {"{\"salt\": \"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{\"salt\": \"\xff\"}", "invalid UTF-8 in string at line 1 column 11"},
      {"{\"salt\": \"abc", "EOF while parsing a string at line 1 column 13"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto r = vault::parse_file(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    // Syntax errors, wrong types and missing fields share this one kind; only the detail text
    // tells them apart.
    EXPECT_EQ(r.error().kind, vault::VaultError::Kind::NotValid) << c.text;
    // `describe_error` puts a fixed prefix before the detail, so the table can leave it out.
    EXPECT_EQ(vault::describe_error(r.error()), "vault file is not valid: " + std::string(c.message)) << c.text;
  }
}

// Values of unknown keys are skipped, but their nesting still counts, so a file cannot exhaust the
// call stack through a key that is otherwise ignored.
TEST(VaultFileRead, DeepNestingIsRefusedNotOverflowed) {
  std::string text = "{\"extra\": " + std::string(100000, '[');
  auto r = vault::parse_file(text);
  ASSERT_FALSE(r.ok());
  // The text before the brackets takes 10 columns, so column 138 is the 128th bracket: parsing
  // ends there and does not go through the 100000.
  EXPECT_EQ(r.error().detail, "recursion limit exceeded at line 1 column 138");
}

}  // namespace
