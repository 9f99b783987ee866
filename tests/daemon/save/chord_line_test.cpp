#include "daemon/save/chord_line.h"

#include <gtest/gtest.h>

namespace {

TEST(ChordLineValue, TwoLinesWithPlaceholdersKeptLiteral) {
  struct Case { std::string indent, keys, text, out; };
  const Case cases[] = {
      {"  ", "sig", "Best,\nAnn", "  - keys: sig\n    text: \"Best,\\nAnn\"\n"},
      {"", "ab", "${me} and $${x} and $x", "- keys: ab\n  text: \"$${me} and $$${x} and $x\"\n"},
      {"    ", "q1", "say \"hi\"\t", "    - keys: q1\n      text: \"say \\\"hi\\\"\\t\"\n"},
      {"  ", "12", "x", "  - keys: \"12\"\n    text: \"x\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(save::chord_line_value(c.indent, c.keys, c.text), c.out) << c.text;
}

}  // namespace
