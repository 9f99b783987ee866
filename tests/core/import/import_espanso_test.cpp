/*
 * Runs Espanso YAML through import_chords and checks the chords and notes that come back. When the
 * YAML reads, a match ends up either as a chord or as a note saying why it was skipped, and the
 * others carry on. When it does not read, the whole text yields no chord and a single note with
 * the path and, for many errors, the position. The two tests below take these two outcomes in
 * turn.
 */
#include <gtest/gtest.h>

#include "core/import/import.h"
#include "tests/core/import/show_import.h"

namespace {

using test_import::Expected;

// A trigger loses its leading colon to become the key, so ":sig" gives "sig". Without a trigger
// the key comes from the initials of the text: "no trigger here" gives "nth". Matches are counted
// from 1 with the skipped ones included, and text of nothing but spaces counts as empty.
TEST(ImportEspanso, ConvertsMatches) {
  struct Case { std::string text; Expected expected; };
  // A placeholder with no declared variable keeps its name, so {{name}} becomes ${name}. Nested
  // braces come out as if each "{{" were paired with the next "}}" and the result scanned again:
  // "{{{a}} b}}" turns into "${{a} b}}" and then "$${a} b}". The match with regex, form and
  // replace together gets the regex note alone.
  const Case cases[] = {
      {"matches:\n  - trigger: \":sig\"\n    replace: Best regards\n", {{"sig: Best regards"}, {}}},
      // Only the first trigger names the match; a missing one is "?" and the key is made up.
      {"matches:\n  - triggers: [\":a\", \":b\"]\n    replace: \"\"\n", {{}, {"match 1 (:a): empty text"}}},
      {"matches:\n  - triggers: [\":a\", \":b\"]\n    replace: x\n", {{"a: x"}, {}}},
      {"matches:\n  - trigger: \":t\"\n    triggers: [\":u\"]\n    replace: x\n", {{"t: x"}, {}}},
      {"matches:\n  - replace: \"   \"\n  - replace: no trigger here\n", {{"nth: no trigger here"}, {"match 1 (?): empty text"}}},
      // Kinds that are not taken over, one note each, in this order of tests.
      {"matches:\n  - trigger: \":r\"\n    regex: \"(?P<x>.*)\"\n    form: f\n    replace: x\n"
       "  - trigger: \":f\"\n    form: \"Hi [[name]]\"\n"
       "  - trigger: \":i\"\n    image_path: a.png\n"
       "  - trigger: \":ok\"\n    replace: fine\n",
       {{"ok: fine"},
        {"match 1 (:r): regex trigger (unsupported)", "match 2 (:f): form (unsupported)",
         "match 3 (:i): no `replace` (unsupported kind)"}}},
      // Variables: date with and without a format, clipboard; placeholders with spaces are no variables.
      {"matches:\n  - trigger: \":d\"\n    replace: \"Today is {{mydate}}\"\n    vars:\n"
       "      - name: mydate\n        type: date\n        params:\n          format: \"%d.%m.%Y\"\n"
       "  - trigger: \":e\"\n    replace: \"Today is {{mydate}}\"\n    vars:\n      - {name: mydate, type: date}\n"
       "  - trigger: \":c\"\n    replace: \"{{clip}} and {{ clip }}\"\n    vars:\n      - {name: clip, type: clipboard}\n",
       {{"d: Today is ${date:%d.%m.%Y}", "e: Today is ${date:%Y-%m-%d}", "c: ${clipboard} and ${clip}"}, {}}},
      // A format is used when it is text, tags looked through; otherwise the default.
      {"matches:\n  - trigger: \":t\"\n    replace: \"{{a}} {{b}}\"\n    vars:\n"
       "      - {name: a, type: date, params: {format: !!str \"%H\"}}\n"
       "      - {name: b, type: date, params: {format: 5, other: x}}\n",
       {{"t: ${date:%H} ${date:%Y-%m-%d}"}, {}}},
      // One unsupported variable skips the whole match.
      {"matches:\n  - trigger: \":sh\"\n    replace: \"{{now}} {{output}}\"\n    vars:\n"
       "      - {name: now, type: date}\n      - {name: output, type: shell, params: {cmd: date}}\n"
       "  - trigger: \":x\"\n    replace: \"{{f}}\"\n    vars:\n      - {name: f, type: Clipboard}\n",
       {{}, {"match 1 (:sh): var type 'shell' (unsupported; shell is off by default)",
             "match 2 (:x): var type 'Clipboard' (unsupported; shell is off by default)"}}},
      // Literal "${" is escaped; leftover "{{" without "}}" stays.
      {"matches:\n  - trigger: \":h\"\n    replace: \"Hi {{name}}, cost ${5}\"\n"
       "  - trigger: \":o\"\n    replace: \"a {{b}} c {{d\"\n"
       "  - trigger: \":n\"\n    replace: \"{{a{{b}}}} {{}}\"\n"
       "  - trigger: \":m\"\n    replace: \"{{{a}} b}}\"\n",
       {{"h: Hi ${name}, cost $${5}", "o: a ${b} c {{d", "n: ${a${b}} ${}", "m: $${a} b}"}, {}}},
      {"global_vars:\n  - {name: x, type: shell}\nbackend: clipboard\n", {{}, {}}},
      {"---\n", {{}, {}}},
      {"matches:\n", {{}, {}}},
  };
  // The loop has no braces, so EXPECT_IMPORT has to remain a single statement.
  for (const auto& c : cases)
    EXPECT_IMPORT(import_::import_chords(import_::ImportFormat::Espanso, c.text, std::nullopt), c.expected, c.text);
}

// One bad match is enough to lose the whole text here, unlike an unsupported kind, which costs
// only its own match.
TEST(ImportEspanso, FilesThatDoNotReadGiveOneNote) {
  struct Case { std::string text; std::string note; };
  // Paths count matches from 0, while lines and columns count from 1: in "matches: 5" the 5 stands
  // at column 10. A missing field has no place of its own, so the start of its mapping is given.
  // Note the close neighbours in the test above: "---" and a bare "matches:" read as having no
  // matches, but an empty text and "matches: ~" are errors.
  const Case cases[] = {
      {"", "Espanso file: EOF while parsing a value"},
      {"# only a comment\n", "Espanso file: EOF while parsing a value"},
      {"matches: []\n---\nmatches: []\n",
       "Espanso file: deserializing from YAML containing more than one document is not supported"},
      {"- trigger: x\n", "Espanso file: invalid type: sequence, expected struct EspFile"},
      {"matches: 5\n", "Espanso file: matches: invalid type: integer `5`, expected a sequence at line 1 column 10"},
      {"matches: ~\n", "Espanso file: matches: invalid type: null, expected a sequence at line 1 column 10"},
      {"matches:\n  - trigger: a\n    trigger: b\n",
       "Espanso file: matches[0]: duplicate field `trigger` at line 3 column 5"},
      {"matches:\n  - trigger: [a]\n",
       "Espanso file: matches[0].trigger: invalid type: sequence, expected a string at line 2 column 14"},
      {"matches:\n  - \"x\"\n", "Espanso file: matches[0]: invalid type: string \"x\", expected struct EspMatch at line 2 column 5"},
      {"matches:\n  - replace: x\n    vars:\n      - name: v\n",
       "Espanso file: matches[0].vars[0]: missing field `type` at line 4 column 9"},
      {"matches:\n  - replace: x\n    vars:\n      - {name: v, type: date, params: [1]}\n",
       "Espanso file: matches[0].vars[0].params: invalid type: sequence, expected a YAML mapping at line 4 column 39"},
      {"matches:\n  - {[a]: 1}\n", "Espanso file: matches[0]: invalid type: sequence, expected field identifier at line 2 column 6"},
      {"matches: [\n", "Espanso file: "},
  };
  for (const auto& c : cases) {
    auto r = import_::import_chords(import_::ImportFormat::Espanso, c.text, std::nullopt);
    EXPECT_TRUE(r.chords.empty()) << c.text;
    // Must hold before notes[0] is read below.
    ASSERT_EQ(r.notes.size(), 1u) << c.text;
    // The bare prefix marks the case of the unclosed list, where the rest of the message is left
    // open; the other notes are compared in full.
    if (c.note == "Espanso file: ") EXPECT_TRUE(r.notes[0].starts_with(c.note)) << r.notes[0];
    else EXPECT_EQ(r.notes[0], c.note) << c.text;
  }
}

}  // namespace
