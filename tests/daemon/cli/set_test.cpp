// Black-box tests of `set`: a chord's body (and with --when its apps) swapped in place in whichever
// file holds it, other lines of the item kept (a flow item written anew as a block item with its
// other entries), new chords added, refusals before any write, and a change the configuration would
// not load with rolled back.
#include "tests/daemon/cli/edit_cases.h"

namespace {

using cli_test::Case;

const std::string ITEM_AB =
    "  - keys: ab\n"
    "    apps:\n"
    "      - Mail\n"
    "    md: |\n"
    "      one\n"
    "      two\n"
    "    # keep me\n"
    "    group: g\n";
const std::string ITEM_FL = "  - {keys: fl, apps: [Mail], when: {site: github.com}, text: hi, group: g}  # mine\n";
const std::string MAIN = "include:\n  - packs/work.yml\nchords:\n" + ITEM_AB + ITEM_FL + "\nvars:\n  me: Ann\n";
const std::string PACK = "chords:\r\n  - keys: pk\r\n    text: p\r\n";

class Set : public cli_test::EditTest {
 protected:
  void SetUp() override {
    home.write("quillmar.yml", MAIN);
    home.write("packs/work.yml", PACK);
    home.write("packs/loose.yml", "chords:\n");
  }
  void expect_unchanged() const {
    EXPECT_EQ(file("quillmar.yml"), MAIN);
    EXPECT_EQ(file("packs/work.yml"), PACK);
  }
};

std::string main_with(const std::string& ab, const std::string& fl, const std::string& added = "") {
  return "include:\n  - packs/work.yml\nchords:\n" + ab + fl + added + "\nvars:\n  me: Ann\n";
}

TEST_F(Set, SwapsTheBodyInPlace) {
  struct Row { Case c; std::string main, pack, entry; };
  const Row rows[] = {
      // the md block scalar goes; apps, the comment and the group stay
      {{{"set", "ab", "--text", "hi\\tthere"}, "updated super+ab in {dir}/quillmar.yml\n", "", 0},
       main_with("  - keys: ab\n    apps:\n      - Mail\n    text: \"hi\\tthere\"\n    # keep me\n    group: g\n", ITEM_FL),
       PACK, "cli quillmar.yml: update chord ab"},
      // new apps replace the old list by one flow line just before the body
      {{{"set", "ab", "--md", "a\\nb", "--when", "Safari", "--when", "Notes \"x\"", "--json"},
        "{\n  \"action\": \"update\",\n  \"chords\": 3,\n  \"file\": \"{dir}/quillmar.yml\",\n  \"ok\": true,\n"
        "  \"set\": \"ab\"\n}\n",
        "", 0},
       main_with("  - keys: ab\n    apps: [\"Safari\", \"Notes \\\"x\\\"\"]\n    md: \"a\\nb\"\n    # keep me\n    group: g\n",
                 ITEM_FL),
       PACK, "cli quillmar.yml: update chord ab"},
      // a flow item becomes a block item as `add` writes it; its conditions, group and comment stay
      {{{"set", "fl", "--table", "a|b"}, "updated super+fl in {dir}/quillmar.yml\n", "", 0},
       main_with(ITEM_AB, "  - keys: fl  # mine\n    table: \"a|b\"\n    apps: [Mail]\n    when: {site: github.com}\n"
                          "    group: g\n"),
       PACK, "cli quillmar.yml: update chord fl"},
      {{{"set", "fl", "--text", "new", "--when", "Notes"}, "updated super+fl in {dir}/quillmar.yml\n", "", 0},
       main_with(ITEM_AB, "  - keys: fl  # mine\n    apps: [\"Notes\"]\n    text: \"new\"\n    when: {site: github.com}\n"
                          "    group: g\n"),
       PACK, "cli quillmar.yml: update chord fl"},
      // an existing chord is changed where it lives, whatever --in says
      {{{"set", "pk", "--text", "q", "--in", "quillmar.yml"}, "updated super+pk in {dir}/packs/work.yml\n", "", 0},
       MAIN, "chords:\n  - keys: pk\n    text: \"q\"\n", "cli packs/work.yml: update chord pk"},
      // a new chord goes to the main file's chords block, before the blank line ending it
      {{{"set", "nw", "--text", "x"}, "added super+nw in {dir}/quillmar.yml\n", "", 0},
       main_with(ITEM_AB, ITEM_FL, "  - keys: nw\n    text: \"x\"\n"), PACK, "cli quillmar.yml: add chord nw"},
      // a file: body names a path, which the secret guard leaves alone
      {{{"set", "nw", "--file", "~/n/Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE.txt", "--in", "packs/work.yml", "--json"},
        "{\n  \"action\": \"add\",\n  \"chords\": 4,\n  \"file\": \"{dir}/packs/work.yml\",\n  \"ok\": true,\n"
        "  \"set\": \"nw\"\n}\n",
        "", 0},
       MAIN, PACK + "  - keys: nw\n    file: \"~/n/Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE.txt\"\n", "cli packs/work.yml: add chord nw"},
  };
  for (const Row& row : rows) {
    SetUp();
    expect(row.c);
    EXPECT_EQ(file("quillmar.yml"), row.main);
    EXPECT_EQ(file("packs/work.yml"), row.pack);
    EXPECT_EQ(program_history().back(), row.entry);
  }
}

// A flow item whose new body holds "keys:" stays the chord it was: later sets and rm find it, and
// it keeps its group.
TEST_F(Set, AFlowItemStaysEditableAfterItsBodyChanges) {
  home.write("quillmar.yml", "chords:\n  - {text: flowy, keys: de, group: x}\n");
  expect_all({
      {{"set", "de", "--text", "keys: zz"}, "updated super+de in {dir}/quillmar.yml\n", "", 0},
      {{"set", "de", "--text", "again"}, "updated super+de in {dir}/quillmar.yml\n", "", 0},
  });
  EXPECT_EQ(file("quillmar.yml"), "chords:\n  - keys: de\n    text: \"again\"\n    group: x\n");
  expect({{"rm", "de"}, "commented out super+de in {dir}/quillmar.yml\n", "", 0});
  EXPECT_EQ(file("quillmar.yml"), cli_test::with_date("chords:\n  # removed {date} (quillmar rm de)\n  # - keys: de\n"
                                                      "  #   text: \"again\"\n  #   group: x\n"));
}

TEST_F(Set, RefusesBeforeWriting) {
  const std::string one_of = "quillmar: set needs exactly one of --text, --md, --table, --file, --run\n";
  const std::string secret = "this looks like a password/token: never put secret values in quillmar.yml. Ask the user "
                             "to run `quillmar secret set NAME` and use ${secret:NAME} in the chord.";
  const Case cases[] = {
      {{"set", "ab"}, "", one_of, 1},
      {{"set", "ab", "--text", "a", "--md", "b"}, "", one_of, 1},
      {{"set", "ab", "--run", "a", "--file", "b"}, "", one_of, 1},
      {{"set", "ab", "--text", "key Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE"}, "", "quillmar: " + secret + "\n", 1},
      {{"set", "ab", "--md", "a|Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE", "--json"},
       "{\n  \"error\": \"" + secret + "\",\n  \"ok\": false\n}\n", "", 1},
      {{"set", "nw", "--text", "x", "--in", "packs/loose.yml"}, "",
       "quillmar: {dir}/packs/loose.yml is not part of the config; create it with `quillmar pack new NAME`\n", 1},
  };
  for (const Case& c : cases) expect(c);
  expect_unchanged();
  EXPECT_FALSE(std::filesystem::exists(home / ".history"));
}

TEST_F(Set, ChangeThatWouldNotLoadLeavesTheFileByteForByte) {
  const std::string not_changed = "quillmar: not changed (the config would not load, file left as it was): ";
  expect_all({
      {{"set", "AB", "--text", "x"}, "", not_changed + "{dir}/quillmar.yml: invalid keys 'AB': use 1-8 chars of a-z 0-9\n", 1},
      // the carriage-return pack would come back with plain line feeds if the change were kept
      {{"set", "pk", "--run", "x", "--json"},
       "{\n  \"error\": \"not changed (the config would not load, file left as it was): chord 'pk': run: must start "
       "with 'ulk' (only the bundled ulk sidecar can run)\",\n  \"ok\": false\n}\n",
       "", 1},
  });
  expect_unchanged();
  EXPECT_EQ(program_history(), std::vector<std::string>{});
}

TEST_F(Set, ConfigurationThatDoesNotLoadIsReportedFirst) {
  home.write("quillmar.yml", "chords: [\n");
  qmtest::Outcome got = run({"set", "ab", "--text", "x"});
  EXPECT_EQ(got.code, 1);
  EXPECT_TRUE(got.err.ends_with(" (run `quillmar check` and fix it first)\n")) << got;
  EXPECT_EQ(file("quillmar.yml"), "chords: [\n");
}

}  // namespace
