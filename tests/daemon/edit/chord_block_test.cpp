/*
 * Checks how a chord's item is found in the config's text line by line, without a YAML parser, so
 * that an edit can replace just those lines. `item_keys` reads the keys from an item's first line,
 * `find_chord_block` gives the range of lines the item covers, and `indent_line` shifts new lines
 * to the place of the old item.
 */
#include "daemon/edit/chord_block.h"

#include <gtest/gtest.h>

#include "core/text/lines.h"

namespace {

using edit::ChordBlock;

TEST(ItemKeys, BlockAndFlowItems) {
  // In block style `keys:` must come straight after the dash and its spaces; in a flow mapping it
  // may stand anywhere, and the closing brace may be absent.
  struct Case { std::string line; std::optional<std::string> keys; bool flow; };
  const Case cases[] = {
      {"- keys: ab", "ab", false},
      {"  - keys:   ab", "ab", false},
      {"  - keys: 'ab'  # my chord", "ab", false},
      {"-   keys: \"ab\"", "ab", false},
      {"- {text: hi, keys: ab}", "ab", true},
      {"- {keys: ab}", "ab", true},
      {"- {keys: ab", "ab", true},
      {"  - { keys: 'ab' , text: x }", "ab", true},
      // the first keys: of a flow mapping wins
      {"- {keys: ab, keys: cd}", "ab", true},
      {"- keys : ab", std::nullopt, false},
      {"-keys: ab", std::nullopt, false},
      {"- text: hi", std::nullopt, false},
      {"- {text: hi}", std::nullopt, false},
      {"-", std::nullopt, false},
      {"-  ", std::nullopt, false},
      {"keys: ab", std::nullopt, false},
      {"# - keys: ab", std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto got = edit::item_keys(c.line);
    ASSERT_EQ(got.has_value(), c.keys.has_value()) << c.line;
    // Both are empty here, as the assertion above has shown, so `*c.keys` below is read only when
    // it holds a value.
    if (!got) continue;
    EXPECT_EQ(got->keys, *c.keys) << c.line;
    EXPECT_EQ(got->flow, c.flow) << c.line;
  }
}

TEST(FindChordBlock, ReachesDownToTheNextLineAtTheDashsIndentation) {
  const std::string text =
      "chords:\n"                  // 0
      "  - keys: ab\n"             // 1
      "    md: |\n"                // 2
      "      line one\n"           // 3
      "\n"                         // 4
      "      line two\n"           // 5
      "\n"                         // 6
      "\n"                         // 7
      "  - {keys: fl, text: x}\n"  // 8
      "  - keys: cm\n"             // 9
      "    text: y\n"              // 10
      "   # deeper comment\n"      // 11
      "  # comment at the dash\n"  // 12
      "  - keys: AB\n"             // 13
      "    text: z\n"              // 14
      "vars:\n"                    // 15
      "  - keys: last\n"           // 16
      "    text: w\n";             // 17
  auto lines = lines::split(text);
  struct Case { std::string keys; std::optional<ChordBlock> block; };
  const Case cases[] = {
      // blank lines inside stay; those at the end are given back
      {"ab", ChordBlock{1, 6, false}},
      {"fl", ChordBlock{8, 9, true}},
      // a deeper comment belongs to the item, one at the dash ends it
      {"cm", ChordBlock{9, 12, false}},
      // keys compare exactly
      {"AB", ChordBlock{13, 15, false}},
      {"Ab", std::nullopt},
      {"last", ChordBlock{16, 18, false}},
      {"zz", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(edit::find_chord_block(lines, c.keys), c.block) << c.keys;
}

// Given 6, an item at column 2 moves right by 4; given 0 or 1 the line stays as it is, since
// indentation is never taken away.
TEST(IndentLine, LinesUpWithTheReplacedItem) {
  EXPECT_EQ(edit::indent_line("  - keys: ab", 2), "  - keys: ab");
  EXPECT_EQ(edit::indent_line("  - keys: ab", 6), "      - keys: ab");
  EXPECT_EQ(edit::indent_line("  - keys: ab", 0), "  - keys: ab");
  EXPECT_EQ(edit::indent_line("    text: x", 1), "    text: x");
}

}  // namespace
