// Black-box tests of `var set`, `var rm` and `pack new`: the lines they write in the main file, the
// pack file created, what they refuse, and that a change the configuration would not load with
// leaves the main file byte for byte as it was.
#include <filesystem>

#include "tests/daemon/cli/edit_cases.h"

namespace {

using cli_test::Case;
using cli_test::with_date;

const std::string VARS =
    "vars:\n"
    "    # people\n"
    "    me: Ann\n"
    "    long: |\n"
    "      a\n"
    "      b\n";
const std::string CHORDS = "chords:\n  - keys: ab\n    text: x\n";
const std::string MAIN = VARS + "\n" + CHORDS;

class VarPack : public cli_test::EditTest {
 protected:
  void SetUp() override { home.write("quillmar.yml", MAIN); }
};

TEST_F(VarPack, VarSetWritesTheValueQuotedInTheBlocksIndentation) {
  struct Row { std::string before; Case c; std::string after; };
  const Row rows[] = {
      // a new variable after the block's last entry, before the blank line that follows it
      {MAIN, {{"var", "set", "you", "Bob"}, "set ${you}\n", "", 0}, VARS + "    you: \"Bob\"\n\n" + CHORDS},
      // an existing one: only its line changes, escapes typed become characters written as escapes
      {MAIN, {{"var", "set", "me", "Al\\nB \"x\"", "--json"}, "{\n  \"ok\": true,\n  \"var\": \"me\"\n}\n", "", 0},
       "vars:\n    # people\n    me: \"Al\\nB \\\"x\\\"\"\n    long: |\n      a\n      b\n\n" + CHORDS},
      {"vars:\n  'me': Ann\n", {{"var", "set", "me", "Al"}, "set ${me}\n", "", 0}, "vars:\n  me: \"Al\"\n"},
      // no vars: block: one at the end, after the missing final line feed
      {"chords:\n  - keys: ab\n    text: x", {{"var", "set", "you", "Bob"}, "set ${you}\n", "", 0},
       CHORDS + "vars:\n  you: \"Bob\"\n"},
      // an empty block: the variable at two spaces directly below vars:
      {"vars:\n" + CHORDS, {{"var", "set", "you", "Bob"}, "set ${you}\n", "", 0}, "vars:\n  you: \"Bob\"\n" + CHORDS},
  };
  for (const Row& row : rows) {
    home.write("quillmar.yml", row.before);
    expect(row.c);
    EXPECT_EQ(file("quillmar.yml"), row.after);
    EXPECT_EQ(program_history().back(), "cli quillmar.yml: set var " + row.c.args[2]);
  }
}

TEST_F(VarPack, VarRmCommentsTheLineOutUnderADatedNote) {
  expect({{"var", "rm", "me"}, "commented out var me\n", "", 0});
  EXPECT_EQ(file("quillmar.yml"),
            with_date("vars:\n    # people\n    # removed {date} (quillmar var rm me)\n    # me: Ann\n    long: |\n"
                      "      a\n      b\n\n") + CHORDS);
  home.write("quillmar.yml", "vars:\n  you: Bob\n");
  expect({{"var", "rm", "you", "--json"}, "{\n  \"ok\": true,\n  \"removed_var\": \"you\"\n}\n", "", 0});
  EXPECT_EQ(file("quillmar.yml"), with_date("vars:\n  # removed {date} (quillmar var rm you)\n  # you: Bob\n"));
  EXPECT_EQ(program_history(), (std::vector<std::string>{"cli quillmar.yml: remove var me (commented out)",
                                                         "cli quillmar.yml: remove var you (commented out)"}));
}

TEST_F(VarPack, VarCommandsRefuseOrRollBack) {
  const std::string secret = "this looks like a password/token: never put secret values in quillmar.yml. Ask the user "
                             "to run `quillmar secret set NAME` and use ${secret:NAME} in the chord.";
  const std::string not_changed = "quillmar: not changed (the config would not load, file left as it was): ";
  expect_all({
      {{"var", "set", "tok", "Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE"}, "", "quillmar: " + secret + "\n", 1},
      {{"var", "rm", "zz"}, "", "quillmar: no var 'zz' under vars: in {dir}/quillmar.yml\n", 1},
      // a commented-out line is no variable
      {{"var", "rm", "people"}, "", "quillmar: no var 'people' under vars: in {dir}/quillmar.yml\n", 1},
      // the block scalar's lines stay behind the rewritten line and no longer parse
      {{"var", "set", "long", "x"}, "",
       not_changed + "{dir}/quillmar.yml: did not find expected key at line 5 column 7, while parsing a block mapping "
                     "at line 3 column 5\n",
       1},
      {{"var", "rm", "long"}, "",
       not_changed + "{dir}/quillmar.yml: did not find expected key at line 6 column 7, while parsing a block mapping "
                     "at line 3 column 5\n",
       1},
  });
  EXPECT_EQ(file("quillmar.yml"), MAIN);
  EXPECT_EQ(program_history(), std::vector<std::string>{});

  const std::string inline_vars = "vars: {me: Ann}\n" + CHORDS;
  home.write("quillmar.yml", inline_vars);
  expect_all({
      {{"var", "set", "me", "Al"}, "", "quillmar: vars: is written inline ({\u2026}); edit it by hand\n", 1},
      {{"var", "rm", "me"}, "", "quillmar: no var 'me' under vars: in {dir}/quillmar.yml\n", 1},
  });
  EXPECT_EQ(file("quillmar.yml"), inline_vars);
}

TEST_F(VarPack, PackNewCreatesTheFileAndSwitchesItOn) {
  const std::string header = "# quillmar pack: Work_2\n# Chords here load with the main config (include:).\nchords:\n";
  expect({{"pack", "new", "Work_2"},
          "created {dir}/packs/Work_2.yml and included it; add chords with --file packs/Work_2.yml\n", "", 0});
  EXPECT_EQ(file("packs/Work_2.yml"), header);
  EXPECT_EQ(file("quillmar.yml"), MAIN + "include:\n  - packs/Work_2.yml\n");
  // the main file's change comes first, then the new pack's own entry
  EXPECT_EQ(program_history(), (std::vector<std::string>{"cli quillmar.yml: include pack Work_2",
                                                         "cli packs/Work_2.yml: new pack Work_2"}));

  // a disabled entry is switched on where it stands
  home.write("packs/a.yml", "chords:\n");
  const std::string listed = "include:\n  - packs/a.yml\n  # - packs/w.yml\n" + CHORDS;
  home.write("quillmar.yml", listed);
  expect({{"pack", "new", "w", "--json"},
          "{\n  \"file\": \"{dir}/packs/w.yml\",\n  \"include\": \"packs/w.yml\",\n  \"ok\": true,\n  \"pack\": \"w\"\n}\n",
          "", 0});
  EXPECT_EQ(file("quillmar.yml"), "include:\n  - packs/a.yml\n  - packs/w.yml\n" + CHORDS);
}

TEST_F(VarPack, PackNewRefusesNamesAndExistingFiles) {
  const std::string bad = "quillmar: pack names use a-z 0-9 - _\n";
  home.write("packs/old.yml", "keep");
  std::filesystem::create_symlink(home / "elsewhere.yml", home / "packs/link.yml");
  expect_all({
      {{"pack", "new", "a.b"}, "", bad, 1},
      {{"pack", "new", "a b"}, "", bad, 1},
      {{"pack", "new", "../x"}, "", bad, 1},
      {{"pack", "new", ""}, "", bad, 1},
      {{"pack", "new", "a\nb"}, "", bad, 1},
      {{"pack", "new", "old"}, "", "quillmar: {dir}/packs/old.yml already exists\n", 1},
      // a link, even one that leads nowhere, is never written through
      {{"pack", "new", "link", "--json"},
       "{\n  \"error\": \"{dir}/packs/link.yml already exists\",\n  \"ok\": false\n}\n", "", 1},
  });
  EXPECT_EQ(file("packs/old.yml"), "keep");
  EXPECT_FALSE(std::filesystem::exists(home / "elsewhere.yml"));
  EXPECT_EQ(file("quillmar.yml"), MAIN);
  EXPECT_FALSE(std::filesystem::exists(home / ".history"));
}

TEST_F(VarPack, PackNewThatTheMainFileWouldNotLoadWithIsNotIncluded) {
  // a flow list is no include: block; the second include: line it gets does not load
  home.write("packs/a.yml", "chords:\n");
  const std::string flow = "include: [packs/a.yml]\n" + CHORDS;
  home.write("quillmar.yml", flow);
  expect({{"pack", "new", "w"}, "",
          "quillmar: pack not included: not changed (the config would not load, file left as it was): "
          "{dir}/quillmar.yml: duplicate field `include` at line 5 column 1\n",
          1});
  EXPECT_EQ(file("quillmar.yml"), flow);
  // the pack file the command created holds nothing of the user's: it goes again, so running the
  // command once more gives the same answer, not "already exists"
  EXPECT_FALSE(std::filesystem::exists(home / "packs/w.yml"));
  expect({{"pack", "new", "w"}, "",
          "quillmar: pack not included: not changed (the config would not load, file left as it was): "
          "{dir}/quillmar.yml: duplicate field `include` at line 5 column 1\n",
          1});
  EXPECT_FALSE(std::filesystem::exists(home / "packs/w.yml"));
  EXPECT_EQ(program_history(), std::vector<std::string>{});
}

}  // namespace
