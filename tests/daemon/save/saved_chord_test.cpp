// The configuration text after a chord is saved from the keyboard: where the item goes, how an
// existing chord with the same keys is replaced in whatever style it was written, and the
// `chords:` line in its other forms.
#include "daemon/save/saved_chord.h"

#include <gtest/gtest.h>

namespace {

// Compares the whole file text, so each row also proves that lines outside the chords list
// survive. The exception is line ends: one save rewrites them as \n throughout the file, not just
// in the new item.
TEST(SavedChord, NewTextByFileShape) {
  struct Case {
    const char* name;
    std::string before;
    std::string keys;
    std::string body;
    std::string after;
  };
  // A file without a final line feed gets one before chords: is appended, otherwise the new key
  // would join the last value. Empty brackets are removed because a block item cannot follow a
  // flow list, while a list with items keeps its brackets and grows inside them. The new text is
  // double-quoted even for a plain word such as y, which some YAML readers take for a boolean.
  const Case cases[] = {
      {"appended after the last item, before the next top-level key, blank lines dropped",
       "chords:\n  - keys: a\n    text: x\n\n\nvars:\n  me: Ada\n", "sig", "Kind regards",
       "chords:\n  - keys: a\n    text: x\n  - keys: sig\n    text: \"Kind regards\"\nvars:\n  me: Ada\n"},
      {"the items' own indentation is kept",
       "chords:\n- keys: a\n  text: x\n", "b", "y",
       "chords:\n- keys: a\n  text: x\n- keys: b\n  text: \"y\"\n"},
      {"placeholders are written doubled so they stay literal; quotes, backslashes and line feeds escaped",
       "chords:\n", "d", "${date} \"q\" \\ \nend",
       "chords:\n  - keys: d\n    text: \"$${date} \\\"q\\\" \\\\ \\nend\"\n"},
      {"no chords line: appended at the end",
       "vars:\n  me: Ada", "k", "v",
       "vars:\n  me: Ada\nchords:\n  - keys: k\n    text: \"v\"\n"},
      {"an empty file", "", "k", "v", "chords:\n  - keys: k\n    text: \"v\"\n"},
      {"chords: [] becomes a block with the item, the file stays valid",
       "chords: []\nvars: {}\n", "k", "v", "chords:\n  - keys: k\n    text: \"v\"\nvars: {}\n"},
      {"a comment on the chords line stays",
       "chords:   # mine\n  - keys: a\n    text: x\n", "k", "v",
       "chords:   # mine\n  - keys: a\n    text: x\n  - keys: k\n    text: \"v\"\n"},
      {"chords: [] with a comment",
       "chords: []  # none yet\n", "k", "v", "chords:  # none yet\n  - keys: k\n    text: \"v\"\n"},
      {"a one-line flow list gets a flow item",
       "chords: [{keys: a, text: x}]\n", "k", "v", "chords: [{keys: a, text: x}, {keys: k, text: \"v\"}]\n"},
      {"line ends: \\r\\n become \\n",
       "chords:\r\n  - keys: a\r\n    text: x\r\n", "k", "v",
       "chords:\n  - keys: a\n    text: x\n  - keys: k\n    text: \"v\"\n"},
  };
  for (const Case& c : cases) {
    auto got = save::with_saved_chord(c.before, c.keys, c.body);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.after) << c.name;
  }
}

// Replacing swaps the complete item at its old position: the comment and the group line inside it
// are lost, and the following item z is untouched.
TEST(SavedChord, ExistingChordReplacedInItsStyle) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // Keys are compared by value, so "sig" and 'sig' both match sig and come back unquoted. A flow
  // item inside a block list is rewritten in block form, but inside a one-line list it must stay
  // flow. The comma in "o, ld" is within quotes and must not be taken as the end of a field.
  const Case cases[] = {
      {"block item with deeper lines and a comment inside",
       "chords:\n  - keys: sig\n    # old one\n    text: old\n    group: mail\n  - keys: z\n    text: z\n",
       "chords:\n  - keys: sig\n    text: \"new\"\n  - keys: z\n    text: z\n"},
      {"quoted keys", "chords:\n  - keys: \"sig\"\n    text: old\n",
       "chords:\n  - keys: sig\n    text: \"new\"\n"},
      {"a flow item in a block list", "chords:\n  - {keys: sig, text: old}\n  - keys: z\n    text: z\n",
       "chords:\n  - keys: sig\n    text: \"new\"\n  - keys: z\n    text: z\n"},
      {"an item in a one-line flow list", "chords: [{keys: a, text: x}, {keys: 'sig', text: \"o, ld\"}]  # c\n",
       "chords: [{keys: a, text: x}, {keys: sig, text: \"new\"}]  # c\n"},
  };
  for (const Case& c : cases) {
    auto got = save::with_saved_chord(c.before, "sig", "new");
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.after) << c.name;
  }
}

// The refusal arrives as the error in place of a new file text, so a caller has nothing to write
// and the old file can stay as it is.
TEST(SavedChord, TextWithAKeyTokenIsNotWritten) {
  auto got = save::with_saved_chord("chords:\n", "k", "echo one{enter}echo two");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "nothing saved: a chord cannot type {enter} as text (it would press the key instead)");
}

TEST(SavedChord, ListThatCannotBeEditedLineByLine) {
  // The first list spans several lines and the second has a tag and trailing text, so neither is a
  // block, an empty pair of brackets or a one-line list. Only the failure is checked, not its
  // wording.
  for (std::string before : {"chords: [\n  {keys: a, text: x}\n]\n", "chords: !!seq []x\n"}) {
    auto got = save::with_saved_chord(before, "k", "v");
    EXPECT_FALSE(got) << before;
  }
}

}  // namespace
