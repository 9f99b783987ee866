/*
 * Checks searches over raw YAML text that turn a chord's keys into line numbers, counted from 1,
 * with 0 for not found. `ChordLines` is built once over a text and then asked for the line of a
 * chord, of one of its fields or of its contexts; given a list of wanted keys, it answers for
 * those alone. The large texts are laid out so that each expected line follows from the loop
 * index.
 */
#include "core/config/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(Lines, FindChordLineAndStripQuotes) {
  const std::string text =
      "chords:\n"
      "  - keys: \"ab\"  # the first\n"
      "  - {keys: 'cd', text: x}\n"
      "  - text: y\n"
      "    keys: ef\r\n"
      "  - - keys: gh\n"
      "  -   {{keys: ij}}\n";
  struct Case { std::string keys; std::size_t line; };
  const Case cases[] = {{"ab", 2}, {"cd", 3}, {"ef", 5}, {"gh", 6}, {"ij", 7}, {"zz", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(config::find_chord_line(text, c.keys), c.line) << c.keys;

  struct Strip { std::string in; std::string out; };
  // Quote marks go from the ends whether or not they pair up, and more than one may go from the
  // same end; one inside, as in `a'b`, stays.
  const Strip strips[] = {{"\"'ab'\"", "ab"}, {"''ab", "ab"}, {"\"ab'", "ab"}, {"\"\"", ""}, {"a'b", "a'b"}, {"ab", "ab"}};
  for (const auto& s : strips) EXPECT_EQ(config::strip_quotes(s.in), s.out) << s.in;
}

// The search covers the chord's own item, starting at its dash line. When a nested list or the
// next item comes before the field, the chord's line is given instead.
TEST(Lines, BodyLineSearch) {
  struct Case { std::string text; std::string keys; std::string field; std::size_t line; };
  const Case cases[] = {
      {"chords:\n  - {keys: ab, file: x.txt}\n", "ab", "file:", 2},
      {"chords:\n  - keys: ab\n    text: t\n    when: w\n    file: x\n", "ab", "file:", 5},
      {"chords:\n  - file: x\n    keys: ab\n", "ab", "file:", 2},     // from the item's dash line on
      {"chords:\n  - keys: ab\n    apps:\n      - x\n    pipe: p\n", "ab", "pipe:", 2},  // a nested list stops it
      {"chords:\n  - keys: ab\n  - keys: cd\n    file: y\n", "ab", "file:", 2},
      {"chords:\n  - keys: ab # c\n    file: x\n", "ab", "file:", 0},
      {"chords:\n  - {keys: ab}\n", "zz", "file:", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(config::ChordLines(c.text).body_line(c.keys, c.field), c.line) << c.text;
}

// The pair holds the chord's line and the lines of its branches. Dashes nested deeper, such as `-
// deep` under `apps`, are not counted, and a list written in brackets yields no lines.
TEST(Lines, ContextLines) {
  using Lines = std::pair<std::size_t, std::vector<std::size_t>>;
  struct Case { std::string text; Lines lines; };
  const Case cases[] = {
      {"chords:\n  - keys: a\n    contexts:\n      - when: x\n        text: 1\n      - default: true\n        text: 2\n",
       {2, {4, 6}}},
      {"- keys: a\n  contexts:\n    - when: x\n      apps:\n        - deep\n    - when: y\n", {1, {3, 6}}},
      {"- keys: a\n  contexts:\n  - when: x\n  - when: y\n- keys: b\n", {1, {3, 4}}},
      {"chords:\n  - keys: a\n    contexts: [{when: x}]\n    text: t\n", {2, {}}},
      {"chords:\n  - keys: a\n    text: t\n", {2, {}}},
      {"chords:\n  - keys: b\n", {0, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(config::ChordLines(c.text).context_lines("a"), c.lines) << c.text;
}

}  // namespace

// Many chords in one text: every keys value is found at its first line, an earlier mention (here
// a line of a block text) wins, and values absent from the text stay unfound.
TEST(Lines, FirstLineAmongThousands) {
  std::string text = "chords:\n  - keys: first\n    text: |\n      keys: k4000\n";
  for (int i = 0; i < 5000; ++i) text += "  - keys: k" + std::to_string(i) + "\n    text: t\n";
  config::ChordLines lines(text);
  struct Case { std::string keys; std::size_t line; };
  const Case cases[] = {{"k0", 5}, {"k1", 7}, {"k2500", 5005}, {"k4999", 10003}, {"k4000", 4}, {"first", 2}, {"k5000", 0}, {"k", 0}};
  for (const auto& c : cases) EXPECT_EQ(lines.chord_line(c.keys), c.line) << c.keys;
}

// Indexed for a few keys only, as a load does: those are found at the same lines as above (body
// lines and contexts too), every other keys value is not found.
TEST(Lines, WantedKeysOnly) {
  std::string text = "chords:\n  - keys: first\n    text: |\n      keys: k4000\n";
  for (int i = 0; i < 5000; ++i) text += "  - keys: k" + std::to_string(i) + "\n    file: f\n";
  text += "  - keys: last\n    contexts:\n      - when: x\n        text: 1\n      - default: true\n        text: 2\n";
  const std::vector<std::string_view> wanted{"k0", "k4000", "k4999", "last", "absent"};
  config::ChordLines lines(text, wanted);
  struct Case { std::string keys; std::size_t line; std::size_t file_line; };
  const Case cases[] = {{"k0", 5, 6},       {"k4000", 4, 4}, {"k4999", 10003, 10004}, {"last", 10005, 10005},
                        {"absent", 0, 0},   {"k1", 0, 0},    {"first", 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(lines.chord_line(c.keys), c.line) << c.keys;
    EXPECT_EQ(lines.body_line(c.keys, "file:"), c.file_line) << c.keys;
  }
  using Lines = std::pair<std::size_t, std::vector<std::size_t>>;
  EXPECT_EQ(lines.context_lines("last"), (Lines{10005, {10007, 10009}}));
  EXPECT_EQ(lines.context_lines("k1"), (Lines{0, {}}));
}
