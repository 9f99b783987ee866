// The text changes of the line edits: each changes only the item it is about, and every other value
// of the file reads exactly as before, also where a value's end depends on what follows it (a block
// scalar ending the file without a line feed, blank lines kept by `|+`), where a line inside a value
// looks like an item, and in files with carriage returns.
#include <gtest/gtest.h>

#include "daemon/agent/insert.h"
#include "daemon/cli/line_edits.h"
#include "daemon/edit/values.h"
#include "daemon/save/saved_chord.h"

namespace {

enum class Op { Add, Set, Rm, Rename, VarSet, VarRm, Save };

struct Row {
  const char* what;
  Op op;
  std::string text;
  std::string expected;
};

std::string apply(Op op, const std::string& text) {
  switch (op) {
    case Op::Add: return agent::insert_chord(text, {"nw", "text", "x", {}});
    case Op::Set: return cli::set_text(text, {"ab", "text", "y", {}});
    case Op::Rm: return cli::rm_text(text, "ab", "2026-01-02", "f.yml").value();
    case Op::Rename: return cli::rename_text(text, "ab", "cd").value();
    case Op::VarSet: return cli::var_set_text(text, "me", "Bo").value();
    case Op::VarRm: return cli::var_rm_text(text, "me", "2026-01-02", "f.yml").value();
    case Op::Save: return save::with_saved_chord(text, "ab", "y").value();
  }
  return {};
}

// What each edit is about; everything else must read the same after it.
edit::EditScope scope(Op op) {
  switch (op) {
    case Op::Add: return {{"nw"}, {}};
    case Op::Rename: return {{"ab", "cd"}, {}};
    case Op::VarSet:
    case Op::VarRm: return {{}, "me"};
    default: return {{"ab"}, {}};
  }
}

const std::string AB = "chords:\n  - keys: ab\n    text: a\n";
const std::string GS_TAIL = "  - keys: gs\n    text: |\n      git status";  // no final line feed
const std::string GS_SEALED = "  - keys: gs\n    text: |-\n      git status\n";

TEST(LineEdits, OtherValuesReadTheSameAfterTheEdit) {
  const Row rows[] = {
      // a literal block ending the file without a line feed keeps its value: its chomping becomes strip
      {"add after |", Op::Add, AB + GS_TAIL, AB + GS_SEALED + "  - keys: nw\n    text: \"x\"\n"},
      {"set before |", Op::Set, AB + GS_TAIL, "chords:\n  - keys: ab\n    text: \"y\"\n" + GS_SEALED},
      {"rm before |", Op::Rm, AB + GS_TAIL,
       "chords:\n  # removed 2026-01-02 (quillmar rm ab)\n  # - keys: ab\n  #   text: a\n" + GS_SEALED},
      {"rename before |", Op::Rename, AB + GS_TAIL, "chords:\n  - keys: cd\n    text: a\n" + GS_SEALED},
      {"var set before |", Op::VarSet, "vars:\n  me: Ann\n" + AB + GS_TAIL,
       "vars:\n  me: \"Bo\"\n" + AB + GS_SEALED},
      {"var set appends", Op::VarSet, AB + GS_TAIL, AB + GS_SEALED + "vars:\n  me: \"Bo\"\n"},
      {"var rm before |", Op::VarRm, "vars:\n  me: Ann\n" + AB + GS_TAIL,
       "vars:\n  # removed 2026-01-02 (quillmar var rm me)\n  # me: Ann\n" + AB + GS_SEALED},
      {"save after |", Op::Save, "chords:\n" + GS_TAIL, "chords:\n" + GS_SEALED + "  - keys: ab\n    text: \"y\"\n"},
      {"save over |", Op::Save, AB + GS_TAIL, "chords:\n  - keys: ab\n    text: \"y\"\n" + GS_SEALED},
      // folded, keep and explicit indentation: each gets strip chomping; strip stays as it is
      {"add after >+", Op::Add, "chords:\n  - keys: f\n    text: >+\n      one\n      two",
       "chords:\n  - keys: f\n    text: >-\n      one\n      two\n  - keys: nw\n    text: \"x\"\n"},
      {"add after |2", Op::Add, "chords:\n  - keys: f\n    text: |2\n        lead",
       "chords:\n  - keys: f\n    text: |-2\n        lead\n  - keys: nw\n    text: \"x\"\n"},
      {"add after |-", Op::Add, "chords:\n  - keys: f\n    text: |-\n      x",
       "chords:\n  - keys: f\n    text: |-\n      x\n  - keys: nw\n    text: \"x\"\n"},
      // a plain value at the end just gets its line feed
      {"add after plain", Op::Add, AB.substr(0, AB.size() - 1), AB + "  - keys: nw\n    text: \"x\"\n"},
      // blank lines that end a |+ value stay with it: new items and variables go after them
      {"add after |+ blanks", Op::Add, "chords:\n  - keys: k\n    text: |+\n      keep\n\n\nvars:\n  me: Ann\n",
       "chords:\n  - keys: k\n    text: |+\n      keep\n\n\n  - keys: nw\n    text: \"x\"\nvars:\n  me: Ann\n"},
      {"save after |+ blanks", Op::Save, "chords:\n  - keys: k\n    text: |+\n      keep\n\n\nvars:\n  me: Ann\n",
       "chords:\n  - keys: k\n    text: |+\n      keep\n\n\n  - keys: ab\n    text: \"y\"\nvars:\n  me: Ann\n"},
      {"var set after |+ blanks", Op::VarSet, "vars:\n  a: |+\n    keep\n\n" + AB,
       "vars:\n  a: |+\n    keep\n\n  me: \"Bo\"\n" + AB},
      // blank lines after a clipped value still stay after the new item
      {"add after | blanks", Op::Add, "chords:\n  - keys: k\n    text: |\n      keep\n\nvars:\n  me: Ann\n",
       "chords:\n  - keys: k\n    text: |\n      keep\n  - keys: nw\n    text: \"x\"\n\nvars:\n  me: Ann\n"},
      // lines inside a value that look like an item or a variable are not one
      {"rm beside a look-alike", Op::Rm,
       "chords:\n  - keys: x\n    text: |\n      - keys: ab\n        text: evil\n  - keys: ab\n    text: real\n",
       "chords:\n  - keys: x\n    text: |\n      - keys: ab\n        text: evil\n  # removed 2026-01-02 (quillmar rm ab)\n"
       "  # - keys: ab\n  #   text: real\n"},
      {"set beside a look-alike", Op::Set, "chords:\n  - keys: x\n    text: \"a\n      - keys: ab\"\n  - keys: ab\n    text: real\n",
       "chords:\n  - keys: x\n    text: \"a\n      - keys: ab\"\n  - keys: ab\n    text: \"y\"\n"},
      {"var set beside a look-alike", Op::VarSet, "vars:\n  a: |\n    me: inner\n  me: Ann\n",
       "vars:\n  a: |\n    me: inner\n  me: \"Bo\"\n"},
      // a flow item's own keys, not a "keys:" inside its text
      {"rm flow with keys in its text", Op::Rm, "chords:\n  - {text: \"keys: ab\", keys: zz}\n  - {keys: ab, text: t}\n",
       "chords:\n  - {text: \"keys: ab\", keys: zz}\n  # removed 2026-01-02 (quillmar rm ab)\n  # - {keys: ab, text: t}\n"},
      {"rename flow with keys in its text", Op::Rename, "chords:\n  - {text: \"keys: zz\", keys: ab}\n",
       "chords:\n  - {text: \"keys: zz\", keys: cd}\n"},
      // carriage returns: the lines come back with line feeds, every value as it was
      {"set in a CRLF file", Op::Set, "chords:\r\n  - keys: ab\r\n    text: a\r\n  - keys: gs\r\n    text: |\r\n      git status",
       "chords:\n  - keys: ab\n    text: \"y\"\n" + GS_SEALED},
      {"set in a file of lone carriage returns", Op::Set, "chords:\r  - keys: ab\r    text: a\r  - keys: gs\r    text: |\r      git status",
       "chords:\n  - keys: ab\n    text: \"y\"\n" + GS_SEALED},
      // found by fuzzing: "vars:" and "chords:" lines inside a quoted text over several lines
      {"var set beside a vars: line inside a text", Op::VarSet, "chords:\n  - keys: ab\n    text: \"one\nvars:\n  me: x\"\n",
       "chords:\n  - keys: ab\n    text: \"one\nvars:\n  me: x\"\nvars:\n  me: \"Bo\"\n"},
      {"add after a quoted text going on at column 0", Op::Add, "chords:\n- keys: cd\n  text: 'x\n'\nvars:\n  me: Ann\n",
       "chords:\n- keys: cd\n  text: 'x\n'\n- keys: nw\n  text: \"x\"\nvars:\n  me: Ann\n"},
      {"set where the body's quoted text goes on at the body's indentation", Op::Set,
       "chords:\n- keys: ab\n  text: \"a\n  b\"\n- keys: cd\n  text: x\n", "chords:\n- keys: ab\n  text: \"y\"\n- keys: cd\n  text: x\n"},
      // found by fuzzing: a top-level key that starts with a dash ends the chords block
      {"save before a key that starts with a dash", Op::Save, "chords:\n-x:\n- 1\n",
       "chords:\n  - keys: ab\n    text: \"y\"\n-x:\n- 1\n"},
      // found by fuzzing: a key ends at a ":" that a blank follows, and a quoted key is read whole
      {"set keeps a plain key holding a colon", Op::Set, "chords:\n  - keys: ab\n    text:keys: x\n    text: old\n",
       "chords:\n  - keys: ab\n    text:keys: x\n    text: \"y\"\n"},
      {"rm beside a flow item whose quoted key holds keys:", Op::Rm,
       "chords:\n  - {text: ab\",\"keys: ab\", keys: zz}\n  - {keys: ab, text: t}\n",
       "chords:\n  - {text: ab\",\"keys: ab\", keys: zz}\n  # removed 2026-01-02 (quillmar rm ab)\n  # - {keys: ab, text: t}\n"},
      {"var set beside a plain key holding a colon", Op::VarSet, "vars:\n  me:TRUE   me: y\n",
       "vars:\n  me:TRUE   me: y\n  me: \"Bo\"\n"},
      {"set keeps a block key holding a colon and a bracket", Op::Set, "chords:\n  - keys: ab\n    md:]keys: x\n    md: old\n",
       "chords:\n  - keys: ab\n    md:]keys: x\n    text: \"y\"\n"},
      // found by fuzzing: a tagged top-level key ends the item above it
      {"save over an item above a tagged key", Op::Save, "chords:\n  - keys: ab\n    md: |\n      x\n!t k: v\n",
       "chords:\n  - keys: ab\n    text: \"y\"\n!t k: v\n"},
      // found by fuzzing: a line of dots inside a quoted text is no end of the document
      {"save over a text going on with a line of dots", Op::Save,
       "chords:\n- keys: ab\n  text: \"a\n....x: b\"\n- keys: cd\n  text: c\n", "chords:\n- keys: ab\n  text: \"y\"\n- keys: cd\n  text: c\n"},
      // found by fuzzing: the loader and the reader each take a byte-order mark off
      {"var set after a block behind two byte-order marks", Op::VarSet,
       "\xEF\xBB\xBF\xEF\xBB\xBF" "chords:\n  - keys: g\n    text: |\n      git status",
       "\xEF\xBB\xBF\xEF\xBB\xBF" "chords:\n  - keys: g\n    text: |-\n      git status\nvars:\n  me: \"Bo\"\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string after = apply(row.op, row.text);
    EXPECT_EQ(after, row.expected);
    EXPECT_EQ(edit::changed_elsewhere(row.text, after, scope(row.op)), std::nullopt);
  }
}

// A one-line flow item that `set` changes becomes a block item as `add` writes one, with every other
// entry of the mapping carried over as a block line, so the chord fires where it did before.
TEST(LineEdits, SetTurnsAFlowItemIntoABlockItemKeepingItsOtherEntries) {
  struct FlowRow {
    std::string line;
    agent::NewChord chord;
    std::string expected;
  };
  const FlowRow rows[] = {
      {"  - {text: flowy, keys: de, group: x}\n", {"de", "text", "keys: zz", {}},
       "  - keys: de\n    text: \"keys: zz\"\n    group: x\n"},
      {"  - {keys: fl, apps: [Mail], when: {site: github.com}, text: hi, group: g}  # mine\n", {"fl", "md", "a|b", {}},
       "  - keys: fl  # mine\n    md: \"a|b\"\n    apps: [Mail]\n    when: {site: github.com}\n    group: g\n"},
      // new apps replace the old ones
      {"  - {keys: fl, apps: [Mail], text: hi, submit: false}\n", {"fl", "text", "new", {"Notes"}},
       "  - keys: fl\n    apps: [\"Notes\"]\n    text: \"new\"\n    submit: false\n"},
      // found by fuzzing: in a flow mapping "?a" is the key a
      {"  - {keys: ab, text: t, ?a, group: g}\n", {"ab", "text", "y", {}}, "  - keys: ab\n    text: \"y\"\n    a:\n    group: g\n"},
      // at column 0, quoted keys and values
      {"- {\"keys\": fl, md: \"x, y\", 'group': 'a, b'}\n", {"fl", "text", "t", {}},
       "- keys: fl\n  text: \"t\"\n  'group': 'a, b'\n"},
  };
  for (const FlowRow& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(cli::set_text("chords:\n" + row.line, row.chord), "chords:\n" + row.expected);
  }

  // After the change the item is found again: a second set and an rm work on it.
  std::string once = cli::set_text("chords:\n  - {text: flowy, keys: de, group: x}\n", {"de", "text", "keys: zz", {}});
  std::string twice = cli::set_text(once, {"de", "text", "again", {}});
  EXPECT_EQ(twice, "chords:\n  - keys: de\n    text: \"again\"\n    group: x\n");
  EXPECT_EQ(cli::rm_text(twice, "de", "2026-01-02", "f.yml").value(),
            "chords:\n  # removed 2026-01-02 (quillmar rm de)\n  # - keys: de\n  #   text: \"again\"\n  #   group: x\n");
}

}  // namespace
