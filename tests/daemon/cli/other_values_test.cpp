// Black-box: every line edit changes only the chord or variable it is about. The fixture ends with a
// literal block and no final line feed, whose value ("git status", which runs when pasted into a
// terminal once it ends in a line feed) must read the same after each command; `explain --json`
// shows what the loaded chord holds.
#include "tests/daemon/cli/edit_cases.h"

namespace {

using cli_test::Case;

const std::string MAIN =
    "vars:\n  me: Ann\n"
    "chords:\n  - keys: ab\n    text: a\n  - keys: gs\n    text: |\n      git status";
const std::string GS = "  - keys: gs\n    text: |-\n      git status\n";

class OtherValues : public cli_test::EditTest {
 protected:
  void SetUp() override { home.write("quillmar.yml", MAIN); }
};

TEST_F(OtherValues, TheLastBlockKeepsItsValueWhateverTheEdit) {
  struct Row { Case c; std::string main; };
  const Row rows[] = {
      {{{"add", "--keys", "nw", "--text", "x"}, "added super+nw to {dir}/quillmar.yml (3 chords)\n", "", 0},
       "vars:\n  me: Ann\nchords:\n  - keys: ab\n    text: a\n" + GS + "  - keys: nw\n    text: \"x\"\n"},
      {{{"set", "ab", "--text", "y"}, "updated super+ab in {dir}/quillmar.yml\n", "", 0},
       "vars:\n  me: Ann\nchords:\n  - keys: ab\n    text: \"y\"\n" + GS},
      {{{"rm", "ab"}, "commented out super+ab in {dir}/quillmar.yml\n", "", 0},
       cli_test::with_date("vars:\n  me: Ann\nchords:\n  # removed {date} (quillmar rm ab)\n  # - keys: ab\n  #   text: a\n") + GS},
      {{{"rename", "ab", "cd"}, "renamed super+ab to super+cd\n", "", 0},
       "vars:\n  me: Ann\nchords:\n  - keys: cd\n    text: a\n" + GS},
      {{{"var", "set", "me", "Bo"}, "set ${me}\n", "", 0},
       "vars:\n  me: \"Bo\"\nchords:\n  - keys: ab\n    text: a\n" + GS},
      {{{"var", "set", "you", "Bo"}, "set ${you}\n", "", 0},
       "vars:\n  me: Ann\n  you: \"Bo\"\nchords:\n  - keys: ab\n    text: a\n" + GS},
  };
  for (const Row& row : rows) {
    SetUp();
    expect(row.c);
    EXPECT_EQ(file("quillmar.yml"), row.main);
    qmtest::Outcome shown = run({"explain", "gs", "--json"});
    EXPECT_NE(shown.out.find("\"preview\": \"git status\""), std::string::npos) << shown;
  }
}

}  // namespace
