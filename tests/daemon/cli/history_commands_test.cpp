// Black-box tests of `history`, `show`, `restore` and `undo`: the listing and its filters, one
// change as a diff, writing a recorded version back as a new "restore" entry, and the refusals
// (files outside the configuration included).
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "daemon/history/store.h"
#include "tests/daemon/cli/edit_cases.h"

namespace {

using cli_test::Case;

const std::string MAIN =
    "include:\n  - packs/work.yml\nimport:\n  - csv: snips.csv\nchords:\n  - keys: ab\n    text: x\n";
const std::string PACK = "chords:\n  - keys: pk\n    text: p\n";
const std::string CSV = "keys,text\ncv,c\n";

class HistoryCommands : public cli_test::EditTest {
 protected:
  void SetUp() override {
    home.write("quillmar.yml", MAIN);
    home.write("packs/work.yml", PACK);
    home.write("snips.csv", CSV);
  }
  std::vector<history::Entry> entries() const { return history::read_entries(home / ".history").value(); }
  std::string at(std::size_t id) const { return entries().at(id - 1).at; }
  // Runs a command that must succeed.
  void ok(std::vector<std::string> args) const {
    qmtest::Outcome got = run(args);
    ASSERT_EQ(got.code, 0) << got;
  }
};

TEST_F(HistoryCommands, HistoryListsBaselinesFirstThenFilters) {
  // a folder without history: the command's own check records the baselines it lists
  qmtest::Outcome got = run({"history"});
  ASSERT_EQ(got.code, 0) << got;
  EXPECT_EQ(got.out, "#1     " + at(1) + "  hand-edit  quillmar.yml           baseline (first snapshot)\n"
                     "#2     " + at(2) + "  hand-edit  snips.csv              baseline (first snapshot)\n"
                     "#3     " + at(3) + "  hand-edit  packs/work.yml         baseline (first snapshot)\n");
  const history::Entry first = entries().at(0);
  EXPECT_EQ(run({"history", "-n", "1", "--file", "quillmar.yml", "--json"}).out,
            "{\n  \"entries\": [\n    {\n      \"after_hash\": \"" + first.after_hash + "\",\n      \"at\": \"" +
                first.at + "\",\n      \"before_hash\": \"\",\n      \"file\": \"quillmar.yml\",\n      \"id\": 1,\n"
                "      \"source\": \"hand-edit\",\n      \"summary\": \"baseline (first snapshot)\"\n    }\n  ],\n"
                "  \"ok\": true\n}\n");

  for (const char* keys : {"k1", "k2", "k3", "k4"}) ok({"set", keys, "--text", "t"});
  ok({"set", "p2", "--text", "t", "--in", "packs/work.yml"});
  ok({"set", "k5", "--text", "t"});
  ASSERT_EQ(entries().size(), 9u);
  expect_all({
      {{"history", "-n", "+3"},
       "#7     " + at(7) + "  cli        quillmar.yml           add chord k4\n"
       "#8     " + at(8) + "  cli        packs/work.yml         add chord p2\n"
       "#9     " + at(9) + "  cli        quillmar.yml           add chord k5\n", "", 0},
      // relative to the configuration folder or absolute, the same file
      {{"history", "--file", "packs/work.yml"},
       "#3     " + at(3) + "  hand-edit  packs/work.yml         baseline (first snapshot)\n"
       "#8     " + at(8) + "  cli        packs/work.yml         add chord p2\n", "", 0},
      {{"history", "--file", "{dir}/packs/work.yml", "-n", "1"},
       "#8     " + at(8) + "  cli        packs/work.yml         add chord p2\n", "", 0},
      {{"history", "-n", "0"}, "\n", "", 0},
      {{"history", "--file", "packs/none.yml", "--json"}, "{\n  \"entries\": [],\n  \"ok\": true\n}\n", "", 0},
      {{"history", "-n", "x"}, "", "quillmar: -n x: not a number\n", 1},
      {{"history", "-n", "-3", "--json"}, "{\n  \"error\": \"-n -3: not a number\",\n  \"ok\": false\n}\n", "", 1},
  });
}

TEST_F(HistoryCommands, ShowPrintsTheChangedLines) {
  ok({"history"});
  ok({"set", "ab", "--text", "y"});
  const std::string header4 = "#4 " + at(4) + " cli quillmar.yml: update chord ab";
  for (const char* id : {"4", "#4", "##4"}) expect({{"show", id}, header4 + "\n-    text: x\n+    text: \"y\"\n", "", 0});
  const history::Entry e = entries().at(3);
  expect({{"show", "4", "--json"},
          "{\n  \"diff\": [\n    \"-    text: x\",\n    \"+    text: \\\"y\\\"\"\n  ],\n  \"entry\": {\n"
          "    \"after_hash\": \"" + e.after_hash + "\",\n    \"at\": \"" + e.at + "\",\n    \"before_hash\": \"" +
              e.before_hash + "\",\n    \"file\": \"quillmar.yml\",\n    \"id\": 4,\n    \"source\": \"cli\",\n"
              "    \"summary\": \"update chord ab\"\n  },\n  \"ok\": true\n}\n",
          "", 0});
  // a creation shows every line added
  expect({{"show", "3"},
          "#3 " + at(3) + " hand-edit packs/work.yml: baseline (first snapshot)\n+chords:\n+  - keys: pk\n+    text: p\n",
          "", 0});

  // a change of line ends only: the header and an empty line
  std::string crlf = file("quillmar.yml");
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
  home.write("quillmar.yml", crlf);
  ok({"history"});
  expect({{"show", "5"}, "#5 " + at(5) + " hand-edit quillmar.yml: hand edit (+0 -0 lines)\n\n", "", 0});

  // a vault change carries no versions
  ASSERT_TRUE(history::append_entry(home / ".history", {0, "", "secrets.qmv", "cli", "set secret gh", "", ""}));
  expect_all({
      {{"show", "6"}, "#6 " + at(6) + " cli secrets.qmv: set secret gh\n(secret change: values are never stored)\n", "", 0},
      {{"show", "3x"}, "", "quillmar: '3x' is not a history id (see `quillmar history`)\n", 1},
      {{"show", "#"}, "", "quillmar: '#' is not a history id (see `quillmar history`)\n", 1},
      {{"show", "99", "--json"}, "{\n  \"error\": \"no history entry #99\",\n  \"ok\": false\n}\n", "", 1},
  });
  std::filesystem::remove(home / (".history/objects/" + e.after_hash));
  expect({{"show", "4"}, "", "quillmar: snapshot " + e.after_hash.substr(0, 12) + " was thinned by the size cap\n", 1});
}

TEST_F(HistoryCommands, UndoPutsBackTheVersionBeforeTheNewestChange) {
  ok({"set", "k1", "--text", "one"});
  const std::string with_k1 = file("quillmar.yml");
  expect({{"undo"}, "undo #4 (add chord k1): wrote quillmar.yml (recorded as #5)\n", "", 0});
  EXPECT_EQ(file("quillmar.yml"), MAIN);
  // undoing the undo brings the chord back
  expect({{"undo", "--json"},
          "{\n  \"entry\": 6,\n  \"file\": \"quillmar.yml\",\n  \"ok\": true,\n"
          "  \"summary\": \"undo #5 (undo #4 (add chord k1))\"\n}\n",
          "", 0});
  EXPECT_EQ(file("quillmar.yml"), with_k1);
  EXPECT_EQ(program_history(), (std::vector<std::string>{"cli quillmar.yml: add chord k1",
                                                         "restore quillmar.yml: undo #4 (add chord k1)",
                                                         "restore quillmar.yml: undo #5 (undo #4 (add chord k1))"}));
  // a vault entry is passed over
  ASSERT_TRUE(history::append_entry(home / ".history", {0, "", "secrets.qmv", "cli", "set secret gh", "", ""}));
  expect({{"undo"}, "undo #6 (undo #5 (undo #4 (add chord k1))): wrote quillmar.yml (recorded as #8)\n", "", 0});
  EXPECT_EQ(file("quillmar.yml"), MAIN);
}

TEST_F(HistoryCommands, RestoreWritesARecordedVersionBack) {
  ok({"set", "pk", "--text", "v2"});   // #4 packs/work.yml
  ok({"set", "k1", "--text", "one"});  // #5 quillmar.yml
  ok({"set", "pk", "--text", "v3"});   // #6 packs/work.yml
  expect_all({
      {{"restore", "5", "--file", "packs/work.yml"},
       "restore packs/work.yml to #4: wrote packs/work.yml (recorded as #7)\n", "", 0},
      {{"restore", "#4", "--json"}, "{\n  \"error\": \"packs/work.yml is already at that version\",\n  \"ok\": false\n}\n",
       "", 1},
      {{"restore", "3"}, "restore packs/work.yml to #3: wrote packs/work.yml (recorded as #8)\n", "", 0},
      {{"restore", "2", "--file", "packs/other.yml"}, "", "quillmar: no recorded version of packs/other.yml at #2\n", 1},
      {{"restore", "x"}, "", "quillmar: 'x' is not a history id (see `quillmar history`)\n", 1},
  });
  EXPECT_EQ(file("packs/work.yml"), PACK);
  EXPECT_EQ(program_history().at(3), "restore packs/work.yml: restore packs/work.yml to #4");
  ASSERT_TRUE(history::append_entry(home / ".history", {0, "", "secrets.qmv", "cli", "set secret gh", "", ""}));
  expect({{"restore", "9"}, "", "quillmar: secret changes cannot be restored (values are never stored)\n", 1});
}

TEST_F(HistoryCommands, RestoreAndUndoRefuseWhatTheyMustNotWrite) {
  ok({"history"});
  // a version that would not load with the other files is rolled back
  home.write("quillmar.yml", "chords: [\n");
  ok({"history"});  // #4, a hand edit that breaks the file
  home.write("quillmar.yml", MAIN);
  ok({"history"});  // #5, mended by hand
  expect({{"restore", "4"}, "",
          "quillmar: not changed (the config would not load, file left as it was): {dir}/quillmar.yml: did not find "
          "expected node content at line 2 column 1, while parsing a flow node at line 2 column 1\n",
          1});
  EXPECT_EQ(file("quillmar.yml"), MAIN);

  // an import source lies inside the configuration folder: its recorded version is written back
  home.write("snips.csv", "keys,text\ncv,changed\n");
  qmtest::Outcome restored = run({"restore", "2"});
  EXPECT_EQ(restored.code, 0) << restored;
  EXPECT_EQ(file("snips.csv"), CSV);

  // nor is a file outside the configuration that a log line names
  qmtest::TempDir other;
  auto hash = history::store_snapshot(home / ".history", "chords:\n");
  ASSERT_TRUE(hash);
  ASSERT_TRUE(history::append_entry(home / ".history", {0, "", other / "x.yml", "cli", "outside", "", *hash}));
  std::size_t outside = entries().back().id;
  expect({{"restore", std::to_string(outside)}, "",
          "quillmar: " + other / "x.yml" + " is not part of the config, so it is not restored\n", 1});
  EXPECT_FALSE(std::filesystem::exists(other / "x.yml"));
  // undo takes the newest entry: the same file, whose before version is none
  expect({{"undo"}, "", "quillmar: that version is \"file did not exist\"; nothing is ever deleted, so it is not restored\n", 1});

  // a line whose hash could name another file than a snapshot is no entry
  {
    std::ofstream log(home / ".history/history.ndjson", std::ios::app);
    log << "{\"id\":" << outside + 1 << ",\"at\":\"x\",\"file\":\"quillmar.yml\",\"source\":\"cli\",\"summary\":\"s\","
        << "\"before_hash\":\"\",\"after_hash\":\"../../quillmar.yml\"}\n";
  }
  expect({{"restore", std::to_string(outside + 1)}, "", "quillmar: no history entry #" + std::to_string(outside + 1) + "\n", 1});
  EXPECT_EQ(file("quillmar.yml"), MAIN);

  // a file that exists but cannot be read could not be put back: it is not overwritten
  const std::string unreadable = "chords:\n  - keys: ab\n    text: \"\xff\"\n";
  home.write("quillmar.yml", unreadable);
  expect({{"restore", "1"}, "", "quillmar: {dir}/quillmar.yml: not valid UTF-8\n", 1});
  EXPECT_EQ(file("quillmar.yml"), unreadable);
  EXPECT_EQ(program_history(), (std::vector<std::string>{"restore snips.csv: restore snips.csv to #2",
                                                          "cli " + other / "x.yml" + ": outside"}));
}

// A log the reader cannot take (here over its cap) is an error for every command that reads it,
// never an empty history, and no command records the files afresh because of it.
TEST_F(HistoryCommands, LogThatCannotBeReadIsAnErrorNotAnEmptyHistory) {
  ok({"history"});
  home.write("quillmar.yml", MAIN + "  - keys: hd\n    text: by hand\n");
  const std::string log = home / ".history/history.ndjson";
  const std::uintmax_t size = (std::uintmax_t{1} << 30) + 1;
  std::filesystem::resize_file(log, size);  // sparse: costs no disk
  const std::string error = "quillmar: {dir}/.history/history.ndjson: larger than 1024 MiB\n";
  expect_all({
      {{"history"}, "", error, 1},
      {{"undo"}, "", error, 1},
      {{"show", "1"}, "", error, 1},
      {{"restore", "1"}, "", error, 1},
  });
  EXPECT_EQ(std::filesystem::file_size(log), size);
  EXPECT_EQ(file("quillmar.yml"), MAIN + "  - keys: hd\n    text: by hand\n");
}

// A snapshot whose bytes no longer match its hash is refused, never written back as that version.
TEST_F(HistoryCommands, DamagedSnapshotIsRefused) {
  ok({"history"});
  ok({"add", "--keys", "cd", "--text", "new"});
  const std::string added = file("quillmar.yml");
  const std::string hash = history::sha256_hex(MAIN);
  home.write(".history/objects/" + hash, "chords: []\n");
  const std::string id = std::to_string(entries().back().id);
  const std::string error = "quillmar: snapshot " + hash.substr(0, 12) + " is damaged: its content does not match its hash\n";
  expect_all({
      {{"undo"}, "", error, 1},
      {{"show", id}, "", error, 1},
      {{"restore", "1"}, "", error, 1},
  });
  EXPECT_EQ(file("quillmar.yml"), added);
}

// Any file inside the configuration folder can be restored, a pack that is switched off included;
// a stored name that leads outside it through a link, or into the history's own store, cannot.
TEST_F(HistoryCommands, RestoreReachesTheConfigurationFolderAndNothingOutside) {
  ok({"history"});
  ok({"add", "--keys", "wk", "--text", "work", "--file", "packs/work.yml"});
  const std::string id = std::to_string(entries().back().id);
  const std::string with_chord = file("packs/work.yml");
  std::string off = MAIN;
  off.replace(off.find("  - packs/work.yml"), 18, "  # - packs/work.yml");
  home.write("quillmar.yml", off);
  home.write("packs/work.yml", "chords: []\n");

  qmtest::Outcome got = run({"restore", id, "--file", "packs/work.yml"});
  EXPECT_EQ(got.code, 0) << got;
  EXPECT_EQ(file("packs/work.yml"), with_chord);
  // the emptied pack was recorded before it was replaced
  std::vector<std::string> recorded = history();
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_EQ(recorded[recorded.size() - 2], "hand-edit packs/work.yml: hand edit (+1 -5 lines)");

  qmtest::TempDir other;
  const std::string outside = other.write("x.yml", "mine\n");
  ASSERT_EQ(::symlink(outside.c_str(), (home / "packs/link.yml").c_str()), 0);
  auto hash = history::store_snapshot(home / ".history", "chords:\n");
  ASSERT_TRUE(hash);
  for (const std::string name : {"packs/link.yml", ".history/history.ndjson"}) {
    ASSERT_TRUE(history::append_entry(home / ".history", {0, "", name, "cli", "s", "", *hash}));
    expect({{"restore", std::to_string(entries().back().id)}, "",
            "quillmar: " + name + " is not part of the config, so it is not restored\n", 1});
  }
  EXPECT_EQ(qmtest::read_file(outside), "mine\n");
}

// A file that the configuration includes from outside its folder is part of it: a change written
// to it is undone and restored like one in the folder.
TEST_F(HistoryCommands, IncludedFileOutsideTheFolderIsRestored) {
  qmtest::TempDir other;
  const std::string outside = other.write("shared.yml", PACK);
  home.write("quillmar.yml", "include:\n  - " + outside + "\n" + MAIN.substr(MAIN.find("import:")));
  ok({"add", "--keys", "sh", "--text", "shared", "--file", outside});
  const std::string added = qmtest::read_file(outside);
  ASSERT_NE(added, PACK);

  qmtest::Outcome undone = run({"undo"});
  EXPECT_EQ(undone.code, 0) << undone;
  EXPECT_EQ(qmtest::read_file(outside), PACK);
  qmtest::Outcome restored = run({"restore", std::to_string(entries().size() - 1)});
  EXPECT_EQ(restored.code, 0) << restored;
  EXPECT_EQ(qmtest::read_file(outside), added);
}

}  // namespace
