/*
 * Feeds YAML packs to import_chords and checks what is kept of each chord. The first test covers
 * texts that parse as a pack, where a chord without a usable body is dropped on its own. The
 * second covers texts that do not, where the whole import comes back as a single note.
 */
#include <gtest/gtest.h>

#include "core/import/import.h"
#include "tests/core/import/show_import.h"

namespace {

using test_import::Expected;

// A plain text wins over md when a chord has both, and md is used as it stands when it is alone.
// Notes count chords from 1, so the table and run bodies in the second case are chords 1 and 3.
TEST(ImportPack, ReadsChordsAsTextChords) {
  struct Case { std::string text; Expected expected; };
  const Case cases[] = {
      {"chords:\n"
       "  - keys: sig\n    text: \"  Best regards\\n\"\n    group: Mail\n"
       "  - keys: md\n    md: \"# Title\"\n"
       "  - keys: both\n    text: plain\n    md: \"*rich*\"\n"
       "  - keys: ctx\n    text: t\n    apps: [Safari]\n    when: {title: x}\n    submit: false\n"
       "    contexts:\n      - {default: true, text: other}\n",
       {{"sig [Mail]:   Best regards\n", "md: # Title", "both: plain", "ctx: t"}, {}}},
      // Other bodies have no text: dropped by the key step.
      {"chords:\n  - {keys: tb, table: \"a,b\"}\n  - {keys: ok, text: fine}\n  - {keys: rn, run: ulk x}\n",
       {{"ok: fine"}, {"chord 1: empty text", "chord 3: empty text"}}},
      // Keys are taken as written: a colon spoils them, a number is its text.
      {"chords:\n  - {keys: \":sig\", text: hello world}\n  - {keys: 12, text: twelve}\n  - {keys: AB, text: up}\n",
       {{"hw: hello world", "12: twelve", "ab: up"}, {}}},
      {"version: 1\nvars: {a: b}\ninclude: [x.yml]\n", {{}, {}}},
      {"chords:\n", {{}, {}}},
      {"---\n", {{}, {}}},
      {"base: &b {keys: aa, text: shared}\nchords: [*b]\n", {{"aa: shared"}, {}}},
  };
  for (const auto& c : cases)
    EXPECT_IMPORT(import_::import_chords(import_::ImportFormat::Yaml, c.text, std::nullopt), c.expected, c.text);
}

// One bad entry refuses the whole pack: where chords[1] lacks its keys, the valid "ab" before it
// is lost too. These paths count from 0, unlike the "chord 1" notes. An empty text or a lone
// comment is an error, while a bare "---" is an empty pack.
TEST(ImportPack, TextsThatAreNoPackGiveOneNote) {
  struct Case { std::string text; std::string note; };
  const Case cases[] = {
      {"", "not a quillmar pack: EOF while parsing a value"},
      {"# just a comment\n", "not a quillmar pack: EOF while parsing a value"},
      {"chords: []\n---\nchords: []\n",
       "not a quillmar pack: deserializing from YAML containing more than one document is not supported"},
      {"- keys: ab\n  text: x\n", "not a quillmar pack: invalid type: sequence, expected struct Pack"},
      {"chords:\n  - keys: ab\n    text: x\n  - text: no keys\n",
       "not a quillmar pack: chords[1]: missing field `keys` at line 4 column 5"},
      {"chords:\n  - keys: ab\n  -\n", "not a quillmar pack: chords[1]: missing field `keys` at line 3 column 4"},
      {"chords:\n  - keys: ab\n    text: [x]\n",
       "not a quillmar pack: chords[0].text: invalid type: sequence, expected a string at line 3 column 11"},
      {"chords: ab\n", "not a quillmar pack: chords: invalid type: string \"ab\", expected a sequence at line 1 column 9"},
  };
  for (const auto& c : cases) {
    auto r = import_::import_chords(import_::ImportFormat::Yaml, c.text, std::nullopt);
    EXPECT_TRUE(r.chords.empty()) << c.text;
    // Comparing with a one-element list also proves that no second note follows the parse error.
    EXPECT_EQ(r.notes, std::vector<std::string>{c.note}) << c.text;
  }
}

}  // namespace
