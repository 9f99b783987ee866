// Black-box tests of `rm` and `rename`: which lines they comment out or rewrite in which file, what
// they refuse, and that a change the configuration would not load with leaves the file as it was.
#include "tests/daemon/cli/edit_cases.h"

namespace {

using cli_test::Case;
using cli_test::with_date;

const std::string MAIN =
    "include:\n"
    "  - packs/work.yml\n"
    "import:\n"
    "  - csv: snips.csv\n"
    "chords:\n"
    "  - keys: ab\n"
    "    md: |\n"
    "      one\n"
    "\n"
    "      two\n"
    "\n"
    "\n"
    "  - {keys: fl, text: hi}  # mine\n"
    "  - keys: \"qt\"  # quoted\n"
    "    text: &greet hello\n"
    "  - keys: al\n"
    "    text: *greet\n"
    "vars:\n"
    "  me: Ann\n";
const std::string PACK = "chords:\n- keys: pk\n  text: p\n";
const std::string CSV = "keys,text\ncv,c\n";

class RmRename : public cli_test::EditTest {
 protected:
  void SetUp() override {
    home.write("quillmar.yml", MAIN);
    home.write("packs/work.yml", PACK);
    home.write("snips.csv", CSV);
  }
  void expect_unchanged() const {
    EXPECT_EQ(file("quillmar.yml"), MAIN);
    EXPECT_EQ(file("packs/work.yml"), PACK);
  }
};

TEST_F(RmRename, RmCommentsTheItemOutUnderADatedNote) {
  struct Row { Case c; std::string main, pack, entry; };
  const Row rows[] = {
      // blank lines inside the item stay blank; those after it stay below the commented lines
      {{{"rm", "ab"}, "commented out super+ab in {dir}/quillmar.yml\n", "", 0},
       with_date("include:\n  - packs/work.yml\nimport:\n  - csv: snips.csv\nchords:\n"
                 "  # removed {date} (quillmar rm ab)\n"
                 "  # - keys: ab\n"
                 "  #   md: |\n"
                 "  #     one\n"
                 "\n"
                 "  #     two\n"
                 "\n\n"
                 "  - {keys: fl, text: hi}  # mine\n  - keys: \"qt\"  # quoted\n    text: &greet hello\n"
                 "  - keys: al\n    text: *greet\nvars:\n  me: Ann\n"),
       PACK, "cli quillmar.yml: remove chord ab (commented out)"},
      {{{"rm", "fl", "--json"}, "{\n  \"file\": \"{dir}/quillmar.yml\",\n  \"ok\": true,\n  \"removed\": \"fl\"\n}\n", "", 0},
       with_date(std::string(MAIN).replace(MAIN.find("  - {keys: fl"), 24,
                                           "  # removed {date} (quillmar rm fl)\n  # - {keys: fl, text: hi}")),
       PACK, "cli quillmar.yml: remove chord fl (commented out)"},
      // an item at column 0, in the pack that holds it
      {{{"rm", "pk"}, "commented out super+pk in {dir}/packs/work.yml\n", "", 0}, MAIN,
       with_date("chords:\n# removed {date} (quillmar rm pk)\n# - keys: pk\n#   text: p\n"),
       "cli packs/work.yml: remove chord pk (commented out)"},
  };
  for (const Row& row : rows) {
    SetUp();
    expect(row.c);
    EXPECT_EQ(file("quillmar.yml"), row.main);
    EXPECT_EQ(file("packs/work.yml"), row.pack);
    EXPECT_EQ(program_history().back(), row.entry);
  }
  // the chord no longer loads, so a second rm finds none
  expect({{"rm", "pk"}, "", "quillmar: no chord 'pk'\n", 1});
}

TEST_F(RmRename, RenameRewritesOnlyTheKeysValue) {
  struct Row { Case c; std::string main, pack; };
  const Row rows[] = {
      // the quotes go with the old value; the blanks and the comment after it stay
      {{{"rename", "qt", "nq"}, "renamed super+qt to super+nq\n", "", 0},
       std::string(MAIN).replace(MAIN.find("\"qt\""), 4, "nq"), PACK},
      {{{"rename", "fl", "f2", "--json"},
        "{\n  \"file\": \"{dir}/quillmar.yml\",\n  \"ok\": true,\n  \"renamed\": \"fl\",\n  \"to\": \"f2\"\n}\n", "", 0},
       std::string(MAIN).replace(MAIN.find("keys: fl") + 6, 2, "f2"), PACK},
      {{{"rename", "pk", "p2"}, "renamed super+pk to super+p2\n", "", 0}, MAIN, "chords:\n- keys: p2\n  text: p\n"},
  };
  for (const Row& row : rows) {
    SetUp();
    expect(row.c);
    EXPECT_EQ(file("quillmar.yml"), row.main);
    EXPECT_EQ(file("packs/work.yml"), row.pack);
  }
  EXPECT_EQ(program_history().back(), "cli packs/work.yml: rename chord pk -> p2");
}

TEST_F(RmRename, RefusesBeforeWriting) {
  const Case cases[] = {
      // keys only a built-in shape chord has
      {{"rm", "c"}, "", "quillmar: no chord 'c'\n", 1},
      {{"rm", "zz", "--json"}, "{\n  \"error\": \"no chord 'zz'\",\n  \"ok\": false\n}\n", "", 1},
      // keys are taken exactly as typed
      {{"rm", "AB"}, "", "quillmar: no chord 'AB'\n", 1},
      // an imported chord lives in a file of another format
      {{"rm", "cv"}, "", "quillmar: chord 'cv' is not written as a list item in {dir}/snips.csv\n", 1},
      {{"rename", "cv", "c2"}, "", "quillmar: chord 'cv' is not written as a list item\n", 1},
      {{"rename", "zz", "z2"}, "", "quillmar: no chord 'zz'\n", 1},
      {{"rename", "ab", "pk"}, "", "quillmar: keys 'pk' are already used\n", 1},
      {{"rename", "ab", "ab"}, "", "quillmar: keys 'ab' are already used\n", 1},
      // a built-in shape chord's keys
      {{"rename", "ab", "c"}, "", "quillmar: keys 'c' are already used\n", 1},
  };
  for (const Case& c : cases) expect(c);
  expect_unchanged();
  EXPECT_EQ(program_history(), std::vector<std::string>{});
}

TEST_F(RmRename, ChangeThatWouldNotLoadLeavesTheFileByteForByte) {
  const std::string not_changed = "quillmar: not changed (the config would not load, file left as it was): ";
  std::string crlf_pack = "chords:\r\n- keys: pk\r\n  text: p\r\n";
  home.write("packs/work.yml", crlf_pack);
  const Case cases[] = {
      // the anchor the other chord refers to goes with the commented lines
      {{"rm", "qt"}, "", not_changed + "{dir}/quillmar.yml: chords[2].text: unknown anchor at line 18 column 11\n", 1},
      {{"rename", "pk", "PK"}, "", not_changed + "{dir}/packs/work.yml: invalid keys 'PK': use 1-8 chars of a-z 0-9\n", 1},
      {{"rename", "ab", "x y", "--json"},
       "{\n  \"error\": \"not changed (the config would not load, file left as it was): {dir}/quillmar.yml: invalid "
       "keys 'x y': use 1-8 chars of a-z 0-9\",\n  \"ok\": false\n}\n",
       "", 1},
  };
  for (const Case& c : cases) expect(c);
  EXPECT_EQ(file("quillmar.yml"), MAIN);
  EXPECT_EQ(file("packs/work.yml"), crlf_pack);
  EXPECT_EQ(program_history(), std::vector<std::string>{});
}

TEST_F(RmRename, ConfigurationThatDoesNotLoadIsReportedFirst) {
  home.write("quillmar.yml", "chords: [\n");
  for (const auto& args : {std::vector<std::string>{"rm", "ab"}, {"rename", "ab", "cd"}}) {
    qmtest::Outcome got = run(args);
    EXPECT_EQ(got.code, 1);
    EXPECT_TRUE(got.err.ends_with(" (run `quillmar check` and fix it first)\n")) << got.err;
  }
  EXPECT_EQ(file("quillmar.yml"), "chords: [\n");
}

}  // namespace
