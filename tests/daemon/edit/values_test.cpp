// The last check of a line edit: what reads differently after it, outside the chord or variable it
// is about; and how a text that ends without a line feed gets one without changing a value.
#include "daemon/edit/values.h"

#include <gtest/gtest.h>

#include "daemon/edit/ending.h"

namespace {

TEST(ChangedElsewhere, NamesTheFirstValueOutsideTheEditThatReadsDifferently) {
  const std::string before = "super: cmd+alt\nvars:\n  me: Ann\nchords:\n  - keys: ab\n    text: a\n  - keys: gs\n    text: |\n      git\n";
  struct Case { std::string after; std::optional<std::string> what; };
  const Case cases[] = {
      // quoting, styles and comments are no change; the edited chord may change
      {"super: \"cmd+alt\"\nvars: {me: 'Ann'}\nchords:\n  - {keys: ab, text: b}  # c\n  - keys: gs\n    text: \"git\\n\"\n", std::nullopt},
      {"super: cmd+alt\nvars:\n  me: Ann\nchords:\n  - keys: gs\n    text: |\n      git\n", std::nullopt},
      {"super: cmd+alt\nvars:\n  me: Ann\nchords:\n  - keys: ab\n    text: a\n  - keys: gs\n    text: |-\n      git\n", "chord 'gs'"},
      {"super: cmd+alt\nvars:\n  me: Ann\nchords:\n  - keys: ab\n    text: a\n", "chord 'gs'"},
      {"super: cmd+alt\nvars:\n  me: Bo\nchords:\n  - keys: ab\n    text: a\n  - keys: gs\n    text: |\n      git\n", "var 'me'"},
      {"super: ctrl\nvars:\n  me: Ann\nchords:\n  - keys: ab\n    text: a\n  - keys: gs\n    text: |\n      git\n", "setting 'super'"},
      {"super: cmd+alt\nvars:\n  me: Ann\nchords:\n  - keys: ab\n    text: a\n  - keys: gs\n    text: |\n      git\nnew: 1\n",
       "setting 'new'"},
  };
  for (const Case& c : cases) EXPECT_EQ(edit::changed_elsewhere(before, c.after, {{"ab"}, {}}), c.what) << c.after;
  // a set swaps the body but keeps the item's conditions and group
  const edit::EditScope set_scope{{"ab"}, {}, {"keys", "text"}};
  const std::string grouped = "chords:\n  - keys: ab\n    text: a\n    group: g\n";
  EXPECT_EQ(edit::changed_elsewhere(grouped, "chords:\n  - {keys: ab, group: g, text: b}\n", set_scope), std::nullopt);
  EXPECT_EQ(edit::changed_elsewhere(grouped, "chords:\n  - keys: ab\n    text: b\n", set_scope),
            "the other entries of chord 'ab'");
  EXPECT_EQ(edit::refuse_changes_elsewhere(before, cases[2].after, {{"ab"}, {}}, "q.yml").error(),
            "not changed: the edit would also change chord 'gs' in q.yml; edit the file by hand");
}

TEST(WithFinalLineFeed, EndsTheTextWithALineFeedAndKeepsEveryValue) {
  struct Case { std::string text, out; };
  const Case cases[] = {
      {"", ""},
      {"a: 1\n", "a: 1\n"},
      {"a: 1", "a: 1\n"},
      {"a: |\n  git status", "a: |-\n  git status\n"},
      {"a: >+\n  one\n\n  two", "a: >-\n  one\n\n  two\n"},
      {"a: &x |1\n  lead", "a: &x |-1\n  lead\n"},
      {"a: |-\n  x", "a: |-\n  x\n"},
      // the block that runs to the end is the last one, not one inside another's text
      {"a: |\n  b: |\n    c", "a: |-\n  b: |\n    c\n"},
      {"a: |\n  x\nb: |\n  y", "a: |\n  x\nb: |-\n  y\n"},
      // a last line of blanks that a |+ value would take as one more line is dropped
      {"a: |+\n  x\n ", "a: |+\n  x\n"},
      {"a: [1,\n  2]", "a: [1,\n  2]\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(edit::with_final_line_feed(c.text), c.out) << c.text;
}

}  // namespace
