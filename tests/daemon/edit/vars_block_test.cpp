/*
 * Checks how a top-level vars: block is located in a file split into lines, and how one variable's
 * line is found within it. find_vars_block gives an error for an inline value, and otherwise a
 * line range or nothing. find_var_line then searches such a range and gives an index into the
 * whole file, not an offset into the block. Lines count from 0 and a range's end is one past its
 * last line.
 */
#include "daemon/edit/vars_block.h"

#include <gtest/gtest.h>

#include "daemon/edit/lines.h"

namespace {

using edit::VarsBlock;

TEST(FindVarsBlock, TopLevelBlockWithoutItsTrailingBlankLines) {
  struct Case { std::string text; std::optional<VarsBlock> block; };
  // In the first case the lines are chords: 0, vars: 1, a: 2, blank 3, c: 4, blanks 5 and 6. The
  // blank between entries belongs to the block and the two after it do not, which gives {1, 5}.
  const Case cases[] = {
      {"chords:\nvars:\n  a: b\n\n  c: d\n\n\nsuper: auto\n", VarsBlock{1, 5}},
      {"vars: # mine\n  a: b\n", VarsBlock{0, 2}},
      // a comment at column 0 ends the block
      {"vars:\n  a: b\n# after\n  c: d\n", VarsBlock{0, 2}},
      {"vars:\nchords:\n", VarsBlock{0, 1}},
      {"vars:\n\n\n", VarsBlock{0, 1}},
      // an indented vars: is not the top-level block
      {"x:\n  vars:\n    a: b\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = edit::find_vars_block(edit::owned_lines(c.text));
    // Finding no block is a success holding nullopt, so this rules out only the error.
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.block) << c.text;
  }
  for (const char* inline_vars : {"vars: {}\n", "vars: []\n", "vars: {a: b}\n", "vars: x\n"}) {
    auto got = edit::find_vars_block(edit::owned_lines(inline_vars));
    ASSERT_FALSE(got) << inline_vars;
    EXPECT_EQ(got.error(), "vars: is written inline ({\u2026}); edit it by hand");
  }
}

TEST(FindVarLine, FirstUncommentedKeyEqualToTheName) {
  const std::vector<std::string> lines = edit::owned_lines(
      "NAME: top\n"         // 0
      "vars:\n"             // 1
      "  #NAME: old\n"      // 2
      "  NAMED: x\n"        // 3
      "  'NAME': y\n"       // 4
      "  NAME: z\n"         // 5
      "  other\n"           // 6
      "  nested:\n"         // 7
      "    deep: 1\n"       // 8
      "chords:\n"           // 9
      "  late: 2\n");       // 10
  VarsBlock block{1, 9};
  EXPECT_EQ(edit::find_var_line(lines, block, "NAME"), 4u);
  EXPECT_EQ(edit::find_var_line(lines, block, "NAMED"), 3u);
  EXPECT_EQ(edit::find_var_line(lines, block, "deep"), 8u);
  EXPECT_EQ(edit::find_var_line(lines, block, "other"), std::nullopt);
  EXPECT_EQ(edit::find_var_line(lines, block, "late"), std::nullopt);
  EXPECT_EQ(edit::find_var_line(lines, block, "vars"), std::nullopt);
}

}  // namespace
