/*
 * Checks how new chords are written into the text of a YAML file and how a single chord is
 * rendered. Insertion works on the text itself, so the tables compare the complete result:
 * comments, blank lines and indentation already there must survive unchanged. Rendering decides
 * which keys need quotes and escapes the bodies.
 */
#include "daemon/agent/insert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using agent::NewChord;

TEST(InsertChord, AppendsToTheChordsBlockAsWritten) {
  // In order: keys, the name of the body's field, the body, and the applications, which are left
  // out of the output when empty.
  const NewChord chord{"kb", "text", "hi", {}};
  struct Case { std::string name; std::string text; std::string result; };
  // The item goes after the block's last content line, ahead of the blank lines that separate it
  // from the next key. Indentation is copied from the first real item, or is two spaces if there
  // is none. A missing final line feed is added first, so the item can't run into the last line.
  // Existing CRLF endings stay, while inserted lines end in LF. Without a block-style `chords:`
  // line at the left margin, a new block is appended.
  const Case cases[] = {
      {"after the last item, before the blank lines ending the block",
       "chords:\n  - keys: ab\n    text: x\n\n\nvars:\n  a: b\n",
       "chords:\n  - keys: ab\n    text: x\n  - keys: kb\n    text: \"hi\"\n\n\nvars:\n  a: b\n"},
      {"in the indentation of the block's first item",
       "chords:\n    - keys: ab\n      text: x\n",
       "chords:\n    - keys: ab\n      text: x\n    - keys: kb\n      text: \"hi\"\n"},
      {"a commented item neither sets the indentation nor ends the block",
       "chords:\n# - keys: old\n  - keys: ab\n    text: x\n# trailing\n",
       "chords:\n# - keys: old\n  - keys: ab\n    text: x\n# trailing\n  - keys: kb\n    text: \"hi\"\n"},
      {"no final line feed", "chords:\n  - keys: ab\n    text: x",
       "chords:\n  - keys: ab\n    text: x\n  - keys: kb\n    text: \"hi\"\n"},
      {"empty block", "chords:\nvars: {}\n", "chords:\n  - keys: kb\n    text: \"hi\"\nvars: {}\n"},
      {"trailing blanks after chords:", "chords:  \r\n  - keys: ab\r\n",
       "chords:  \r\n  - keys: ab\r\n  - keys: kb\n    text: \"hi\"\n"},
      {"no chords line", "vars:\n  a: b\n", "vars:\n  a: b\nchords:\n  - keys: kb\n    text: \"hi\"\n"},
      {"no chords line, no final line feed", "vars: {}", "vars: {}\nchords:\n  - keys: kb\n    text: \"hi\"\n"},
      {"empty text", "", "chords:\n  - keys: kb\n    text: \"hi\"\n"},
      // neither a flow list nor an indented key is the block
      {"chords: [] is not the block", "chords: []\n", "chords: []\nchords:\n  - keys: kb\n    text: \"hi\"\n"},
      {"an indented chords: is not the block", "x:\n  chords:\n", "x:\n  chords:\nchords:\n  - keys: kb\n    text: \"hi\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(agent::insert_chord(c.text, chord), c.result) << c.name;
}

TEST(InsertChords, SeveralItemsGoInOrderWhereOneWould) {
  const std::vector<NewChord> chords{{"ka", "text", "one", {}}, {"kb", "md", "two", {"Mail"}}};
  // `apps` comes between the keys and the body. The strings are shared by the rows whose block has
  // the default indentation.
  const std::string items = "  - keys: ka\n    text: \"one\"\n  - keys: kb\n    apps: [\"Mail\"]\n    md: \"two\"\n";
  struct Case { std::string name; std::string text; std::string result; };
  // In the last row the byte-order mark stands before `chords:` on the first line; the block must
  // still be recognised and the mark kept in place.
  const Case cases[] = {
      {"after the last item, before what follows the block", "chords:\n  - keys: ab\n    text: x\n\nvars: {}\n",
       "chords:\n  - keys: ab\n    text: x\n" + items + "\nvars: {}\n"},
      {"in the block's indentation", "chords:\n    - keys: ab\n",
       "chords:\n    - keys: ab\n    - keys: ka\n      text: \"one\"\n    - keys: kb\n      apps: [\"Mail\"]\n      md: \"two\"\n"},
      {"no chords line", "vars: {}", "vars: {}\nchords:\n" + items},
      {"empty text", "", "chords:\n" + items},
      {"byte-order mark", "\xEF\xBB\xBF" "chords:\n", "\xEF\xBB\xBF" "chords:\n" + items},
  };
  for (const auto& c : cases) EXPECT_EQ(agent::insert_chords(c.text, chords), c.result) << c.name;
  // With nothing to insert, the text comes back as it was.
  EXPECT_EQ(agent::insert_chords("chords:\n", {}), "chords:\n");
}

TEST(RenderChord, QuotesBodiesAppsAndKeysThatAreNotPlain) {
  struct Case { NewChord chord; std::string item; };
  const Case cases[] = {
      {{"ab", "md", "a\nb \"q\" \\ \t\x01 é", {}}, "- keys: ab\n  md: \"a\\nb \\\"q\\\" \\\\ \\t\\u0001 é\"\n"},
      // characters a YAML file cannot hold, or reads as line breaks, are escaped
      {{"ab", "text", "a\x7f\u0085\u2028\u2029\uffffb", {}},
       "- keys: ab\n  text: \"a\\u007f\\u0085\\u2028\\u2029\\uffffb\"\n"},
      {{"a\u2028b", "text", "x", {}}, "- keys: \"a\\u2028b\"\n  text: \"x\"\n"},
      {{"ab", "text", "x", {"Safari", "Mail \"x\""}}, "- keys: ab\n  apps: [\"Safari\", \"Mail \\\"x\\\"\"]\n  text: \"x\"\n"},
      // a line feed in the keys never becomes a new YAML line
      {{"a\nchords:", "text", "x", {}}, "- keys: \"a\\nchords:\"\n  text: \"x\"\n"},
      {{"a: b", "text", "x", {}}, "- keys: \"a: b\"\n  text: \"x\"\n"},
      {{"#ab", "text", "x", {}}, "- keys: \"#ab\"\n  text: \"x\"\n"},
      {{"true", "text", "x", {}}, "- keys: \"true\"\n  text: \"x\"\n"},
      {{"12", "text", "x", {}}, "- keys: \"12\"\n  text: \"x\"\n"},
      {{"", "text", "x", {}}, "- keys: \"\"\n  text: \"x\"\n"},
      {{"s1g", "text", "x", {}}, "- keys: s1g\n  text: \"x\"\n"},
  };
  // The first argument is the indentation; with an empty one the dash starts the line and the
  // following fields are indented by two spaces.
  for (const auto& c : cases) EXPECT_EQ(agent::render_chord("", c.chord), c.item) << c.chord.keys;
}

}  // namespace
