/*
 * Pins how the include: block of a configuration is read into names with an on/off flag, and how
 * one name is switched by editing the text. An entry that is off stays in the file as a
 * commented-out item, so the reader has to recognise that form and the setter has to produce it.
 * Both identify an entry by the same text, with surrounding double quotes removed and nothing else
 * decoded, so a name that was read can be handed back to the setter.
 */
#include "daemon/save/include_list.h"

#include <gtest/gtest.h>

namespace {

using save::IncludeEntry;
using Entries = std::vector<IncludeEntry>;

TEST(ReadIncludeList, EntriesOfTheFirstBlock) {
  struct Case { std::string text; Entries entries; };
  // In the second row the plain comment, the blank line and the bare dash yield nothing, and the
  // nested item under that dash still counts. In the last row the item above include: is ignored,
  // "#- no" is a plain comment because no space follows the #, and the final item is read although
  // no line feed ends it.
  const Case cases[] = {
      {"chords:\n", {}},
      {"include:\n  - packs/a.yml\n  # - packs/b.yml\n  # plain comment\n\n  -\n    - \"packs/c.yml\"\n"
       "  - 'packs/d.yml'\n",
       {{"packs/a.yml", true}, {"packs/b.yml", false}, {"packs/c.yml", true}, {"'packs/d.yml'", true}}},
      {"include:   \r\n- packs/a.yml\r\n", {{"packs/a.yml", true}}},
      // reading stops at the first top-level key; a later include: is not read
      {"include:\n  - a.yml\nchords:\ninclude:\n  - b.yml\n", {{"a.yml", true}}},
      // a flow list is no block
      {"include: [a, b]\n", {}},
      {"x: 1\n  - a.yml\ninclude:\n  #- no\n  - a.yml", {{"a.yml", true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(save::read_include_list(c.text), c.entries) << c.text;
}

TEST(SetIncludeEntry, SwitchesInPlaceInsertsFirstOrAppendsABlock) {
  struct Case { std::string name; std::string text; std::string entry; bool on; std::string out; };
  // Items of one YAML block list must share a column, so the commented packs/w.yml at four spaces
  // comes back at two, like its neighbours. In the literal block row a line feed has to be added
  // before the file can end properly; under | it would become part of the value, so the header
  // turns into |- and the value stays "git status".
  const Case cases[] = {
      {"no include: line", "chords:\n  - keys: ab\n    text: x", "packs/w.yml", true,
       "chords:\n  - keys: ab\n    text: x\ninclude:\n  - packs/w.yml\n"},
      // the literal block that ends the file keeps its value: no line feed is added to it
      {"a block at the end without a line feed", "include:\n  - packs/a.yml\nchords:\n  - keys: g\n    text: |\n      git status",
       "packs/w.yml", true,
       "include:\n  - packs/w.yml\n  - packs/a.yml\nchords:\n  - keys: g\n    text: |-\n      git status\n"},
      {"a disabled entry is switched on where it stands",
       "include:\n  - packs/a.yml\n    # - packs/w.yml\n  - packs/b.yml\nchords:\n", "packs/w.yml", true,
       "include:\n  - packs/a.yml\n  - packs/w.yml\n  - packs/b.yml\nchords:\n"},
      {"an enabled one switched off", "include:\n- \"packs/w.yml\"\n", "packs/w.yml", false,
       "include:\n  # - packs/w.yml\n"},
      {"a new entry goes first in the block", "include:\n  - packs/a.yml\nchords:\n", "packs/w.yml", true,
       "include:\n  - packs/w.yml\n  - packs/a.yml\nchords:\n"},
      {"an absent entry switched off is written off", "include:\n", "packs/w.yml", false,
       "include:\n  # - packs/w.yml\n"},
      {"entries after the block are not looked at", "include:\n  - a.yml\nchords:\n  - packs/w.yml\n", "packs/w.yml",
       true, "include:\n  - packs/w.yml\n  - a.yml\nchords:\n  - packs/w.yml\n"},
      {"single quotes are part of the name", "include:\n  - 'packs/w.yml'\n", "packs/w.yml", true,
       "include:\n  - packs/w.yml\n  - 'packs/w.yml'\n"},
      {"a flow list gets a second include: line", "include: [a]\n", "packs/w.yml", true,
       "include: [a]\ninclude:\n  - packs/w.yml\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(save::set_include_entry(c.text, c.entry, c.on), c.out) << c.name;
}

TEST(SetIncludeEntry, WritesFormsTheLoaderReadsAsTheSameList) {
  struct Case { std::string name; std::string text; std::string entry; bool on; std::string out; };
  // Switching an entry off beside "- packs/b.yml" at column 0 leaves the comment at column 0 too,
  // but when no other entry remains the indent falls back to two spaces. Unquoted, ": " would turn
  // the name into a mapping and " #" would start a comment, hence the added quotes. An entry
  // already in the file is matched as written, so "packs/a.yml  # work" is one name here, and its
  // tail is not quoted.
  const Case cases[] = {
      {"a new entry in a list at column 0", "include:\n- packs/a.yml\nchords: []\n", "packs/b.yml", true,
       "include:\n- packs/b.yml\n- packs/a.yml\nchords: []\n"},
      {"switched off beside an entry at column 0", "include:\n- packs/a.yml\n- packs/b.yml\n", "packs/a.yml", false,
       "include:\n# - packs/a.yml\n- packs/b.yml\n"},
      {"switched on beside an entry at column 0", "include:\n  # - packs/a.yml\n- packs/b.yml\n", "packs/a.yml", true,
       "include:\n- packs/a.yml\n- packs/b.yml\n"},
      {"the only entry at column 0 switched off", "include:\n- packs/a.yml\n", "packs/a.yml", false,
       "include:\n  # - packs/a.yml\n"},
      {"a name holding \": \" is quoted", "include:\n  - packs/a.yml\n", "packs/x: y.yml", true,
       "include:\n  - \"packs/x: y.yml\"\n  - packs/a.yml\n"},
      {"a name holding \" #\" is quoted", "chords: []\n", "packs/x #2.yml", true,
       "chords: []\ninclude:\n  - \"packs/x #2.yml\"\n"},
      {"a quoted entry switched off stays quoted", "include:\n  - \"packs/x: y.yml\"\n", "packs/x: y.yml", false,
       "include:\n  # - \"packs/x: y.yml\"\n"},
      {"an entry commented out unquoted is quoted when switched on", "include:\n  # - packs/x: y.yml\n",
       "packs/x: y.yml", true, "include:\n  - \"packs/x: y.yml\"\n"},
      {"single quotes stay as written", "include:\n  - 'packs/d.yml'\n", "'packs/d.yml'", false,
       "include:\n  # - 'packs/d.yml'\n"},
      {"a comment after an entry stays a comment", "include:\n  # - packs/a.yml  # work\n", "packs/a.yml  # work",
       true, "include:\n  - packs/a.yml  # work\n"},
      {"escapes stay as written", "include:\n  # - \"packs/\\u0064.yml\"\n", "packs/\\u0064.yml", true,
       "include:\n  - \"packs/\\u0064.yml\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(save::set_include_entry(c.text, c.entry, c.on), c.out) << c.name;
}

}  // namespace
