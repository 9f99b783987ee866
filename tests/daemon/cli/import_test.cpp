// Black-box tests of `import`: which converted chords are appended where in one commit, what is
// skipped and why, refusals before any write, and an import the configuration would not load with
// rolled back as a whole.
#include <filesystem>

#include "tests/daemon/cli/edit_cases.h"

namespace {

using cli_test::Case;

// Imports CSV files into a configuration of a main file and one included pack, then compares the
// reply, the resulting file text and the recorded history. The shared CSV mixes rows that can be
// taken over with rows that must be skipped, and the expected skip lines and added items are
// derived from it. Tests of refusals and failed loads check that the files keep their exact old
// text.
const std::string MAIN = "include:\n  - packs/work.yml\nchords:\n  - keys: ab\n    text: x\n\nvars:\n  me: Ann\n";
// Its chord pk takes part in clashes and totals even when the import goes into the main file.
const std::string PACK = "chords:\n  - keys: pk\n    text: p\n";
// With a byte-order mark, as some spreadsheet programs write it.
const std::string CSV =
    "\xEF\xBB\xBFkeys,text,group\n"
    "ab,dup,g\n"
    "pk,dup2,\n"
    "nw,hello,grp\n"
    ",made up text,\n"
    ",Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE secret,\n"
    "empty,,\n";

class Import : public cli_test::EditTest {
 protected:
  void SetUp() override {
    home.write("quillmar.yml", MAIN);
    home.write("packs/work.yml", PACK);
    // Present on disk but not included by the main file, which is what the refusal test needs.
    home.write("packs/loose.yml", "chords:\n");
    home.write("snips.csv", CSV);
  }
};

const std::string SKIPPED_TEXT =
    "\nskipped line 7: empty text"
    "\nskipped 'ab': keys already used (kept yours)"
    "\nskipped 'pk': keys already used (kept yours)"
    "\nskipped 'ip2': looks like a secret, not imported\n";
// Added texts are written in double quotes, unlike the plain scalars already in the files.
const std::string ADDED_ITEMS = "  - keys: nw\n    text: \"hello\"\n  - keys: ip1\n    text: \"made up text\"\n";

TEST_F(Import, AppendsWhatItCanTakeOverInOneCommit) {
  // the first --prefix counts
  expect({{"import", "CSV", "~/snips.csv", "--prefix", "ip", "--prefix", "zz"},
          "imported 2 chords into {dir}/quillmar.yml (4 total)" + SKIPPED_TEXT, "", 0});
  // the group column is not carried over
  EXPECT_EQ(file("quillmar.yml"), "include:\n  - packs/work.yml\nchords:\n  - keys: ab\n    text: x\n" + ADDED_ITEMS +
                                      "\nvars:\n  me: Ann\n");
  // Exactly one entry for both chords shows a single commit; program_history leaves out the
  // hand-edit entries. The total of 4 in the reply is ab and pk plus the two new chords.
  EXPECT_EQ(program_history(), std::vector<std::string>{"import quillmar.yml: import 2 chords: nw ip1"});
}

TEST_F(Import, JsonReplyIntoAPack) {
  // Clashes are looked up in the whole configuration: ab lives in the main file, yet it is skipped
  // when the target is the pack. suggested_keys lists the made-up keys, including ip2, whose row
  // was not imported.
  expect({{"import", "csv", "{dir}/snips.csv", "--prefix", "ip", "--file", "packs/work.yml", "--json"},
          "{\n"
          "  \"added\": [\n    \"nw\",\n    \"ip1\"\n  ],\n"
          "  \"file\": \"{dir}/packs/work.yml\",\n"
          "  \"ok\": true,\n"
          "  \"skipped\": [\n    \"line 7: empty text\",\n    \"'ab': keys already used (kept yours)\",\n"
          "    \"'pk': keys already used (kept yours)\",\n    \"'ip2': looks like a secret, not imported\"\n  ],\n"
          "  \"suggested_keys\": [\n    \"ip1\",\n    \"ip2\"\n  ]\n"
          "}\n",
          "", 0});
  // The chord list ends the pack, so the new items simply follow the old text; in the main file
  // they go before the blank line and vars.
  EXPECT_EQ(file("packs/work.yml"), PACK + ADDED_ITEMS);
  EXPECT_EQ(file("quillmar.yml"), MAIN);
  EXPECT_EQ(program_history(), std::vector<std::string>{"import packs/work.yml: import 2 chords: nw ip1"});
}

// An import that adds no chord is still a success with exit code 0, and its total of 2 is ab plus
// pk.
TEST_F(Import, NothingToTakeOverWritesNothing) {
  home.write("one.csv", "keys,text\nab,again\n");
  home.write("none.csv", "keys,text\n");
  expect_all({
      {{"import", "csv", "{dir}/none.csv"}, "imported 0 chords into {dir}/quillmar.yml (2 total)\n", "", 0},
      {{"import", "csv", "{dir}/one.csv", "--json"},
       "{\n  \"added\": [],\n  \"file\": \"{dir}/quillmar.yml\",\n  \"ok\": true,\n"
       "  \"skipped\": [\n    \"'ab': keys already used (kept yours)\"\n  ],\n  \"suggested_keys\": []\n}\n",
       "", 0},
  });
  EXPECT_EQ(file("quillmar.yml"), MAIN);
  // Not even the baselines of the existing files may be recorded when there is nothing to write.
  EXPECT_FALSE(std::filesystem::exists(home / ".history"));
}

TEST_F(Import, RefusesBeforeWriting) {
  // The loose pack exists, so this refusal depends on membership in the configuration, not on
  // whether the file can be found.
  expect_all({
      {{"import", "xls", "~/snips.csv"}, "", "quillmar: unknown format 'xls'\n", 1},
      {{"import", "csv", "missing.csv"}, "", "quillmar: missing.csv: No such file or directory\n", 1},
      {{"import", "csv", "{dir}"}, "", "quillmar: {dir}: Is a directory\n", 1},
      {{"import", "csv", "~/snips.csv", "--file", "packs/loose.yml", "--json"},
       "{\n  \"error\": \"{dir}/packs/loose.yml is not part of the config; create it with `quillmar pack new NAME`\",\n"
       "  \"ok\": false\n}\n",
       "", 1},
  });
  EXPECT_EQ(file("quillmar.yml"), MAIN);
  EXPECT_EQ(file("packs/work.yml"), PACK);
  // The missing folder shows that each refusal came before any history was recorded.
  EXPECT_FALSE(std::filesystem::exists(home / ".history"));
}

TEST_F(Import, ImportThatWouldNotLoadIsRolledBackWhole) {
  // the thousandth made-up key of a five-character base has nine characters
  std::string many = "text\n";
  // The file has only a text column, so every row gets a made-up key. abcde1 to abcde999 fit the
  // limit of 8 characters; abcde1000 has 9.
  for (int i = 1; i <= 1000; ++i) many += "snippet " + std::to_string(i) + "\n";
  home.write("many.csv", many);
  expect({{"import", "csv", "~/many.csv", "--prefix", "abcde"}, "",
          "quillmar: not added (the config would not load, file left as it was): {dir}/quillmar.yml: invalid keys "
          "'abcde1000': use 1-8 chars of a-z 0-9\n",
          1});
  // The 999 rows with valid keys must not remain either.
  EXPECT_EQ(file("quillmar.yml"), MAIN);
  EXPECT_EQ(program_history(), std::vector<std::string>{});
}

// A large import lands whole, in the order of the file, after the last chord already there.
TEST_F(Import, TwentyThousandChordsGoInOneCommit) {
  std::string csv = "keys,text\n";
  std::string items;
  // Keys run from k0 to k19999, at most 6 characters, and none equals ab or pk, so no row is
  // skipped and the total is 20002.
  for (int i = 0; i < 20000; ++i) {
    csv += "k" + std::to_string(i) + ",text " + std::to_string(i) + "\n";
    items += "  - keys: k" + std::to_string(i) + "\n    text: \"text " + std::to_string(i) + "\"\n";
  }
  home.write("big.csv", csv);
  expect({{"import", "csv", "{dir}/big.csv"}, "imported 20000 chords into {dir}/quillmar.yml (20002 total)\n", "", 0});
  EXPECT_EQ(file("quillmar.yml"),
            "include:\n  - packs/work.yml\nchords:\n  - keys: ab\n    text: x\n" + items + "\nvars:\n  me: Ann\n");
  std::vector<std::string> history = program_history();
  // Must stop the test on a mismatch, since history[0] is read next.
  ASSERT_EQ(history.size(), 1u);
  // Only the start of the summary is compared, and a failure prints at most 80 characters of it.
  EXPECT_TRUE(history[0].starts_with("import quillmar.yml: import 20000 chords: k0 k1 k2 ")) << history[0].substr(0, 80);
}

}  // namespace
