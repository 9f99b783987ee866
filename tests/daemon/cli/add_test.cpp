// Black-box tests of `add`: what it appends where, what it refuses before writing, and that a
// commit the configuration would not load with leaves every file as it was.
#include <filesystem>
#include <sys/stat.h>

#include "daemon/history/entry.h"
#include "tests/daemon/cli/cases.h"

namespace {

using cli_test::Case;

const std::string MAIN =
    "include:\n"
    "  - packs/work.yml\n"
    "import:\n"
    "  - csv: snips.csv\n"
    "chords:\n"
    "  - keys: ab\n"
    "    text: x\n"
    "  - keys: gh\n"
    "    when:\n"
    "      site: github.com\n"
    "    text: site\n"
    "  - keys: sf\n"
    "    apps: [safari]\n"
    "    text: s\n"
    "  - keys: two\n"
    "    apps: [b, a]\n"
    "    text: t\n"
    "\n"
    "vars:\n"
    "  me: Ann\n";
const std::string PACK = "chords:\n  - keys: pk\n    text: p\n";
const std::string CSV = "keys,text\ncv,c\n";

// Gives each test a home with a main configuration, an included pack, an imported CSV and a pack
// that nothing includes, plus helpers to read back the files and the history.
class Add : public cli_test::CommandTest {
 protected:
  // Also called directly by the table test to put the files back between rows. packs/loose.yml has
  // the same text as the included pack, so a refusal to add to it can only come from its not being
  // included.
  void SetUp() override {
    home.write("quillmar.yml", MAIN);
    home.write("packs/work.yml", PACK);
    home.write("packs/loose.yml", PACK);
    home.write("snips.csv", CSV);
  }
  // "source file: summary" of every history entry, oldest first.
  std::vector<std::string> history() const {
    std::vector<std::string> out;
    // The entries are copied into a vector of their own because the result of read_entries is a
    // temporary: a reference into it could dangle once the loop starts.
    for (const auto& e : std::vector<history::Entry>(history::read_entries(home / ".history").value())) out.push_back(e.source + " " + e.file + ": " + e.summary);
    return out;
  }
  // Compares whole texts, so a change in spacing or a lost final line feed fails too.
  void expect_unchanged() const {
    EXPECT_EQ(file("quillmar.yml"), MAIN);
    EXPECT_EQ(file("packs/work.yml"), PACK);
    EXPECT_EQ(file("snips.csv"), CSV);
  }
};

// MAIN with `item` inserted after the last chord item, before the blank line ending the block.
std::string main_with(const std::string& item) {
  std::string text = MAIN;
  // The match begins at the line feed that forms the blank line, so the item goes right under the
  // last chord and the blank line stays between it and "vars:".
  text.insert(text.find("\nvars:"), item);
  return text;
}

// Each row gives the output and the full text of both files afterwards, so a write to the wrong
// file shows up as well.
TEST_F(Add, AppendsTheChordAndRecordsTheChange) {
  struct Row { Case c; std::string main; std::string pack; };
  const Row rows[] = {
      {{{"add", "--keys", "kb", "--text", "hi"}, "added super+kb to {dir}/quillmar.yml (7 chords)\n", "", 0},
       main_with("  - keys: kb\n    text: \"hi\"\n"), PACK},
      // escapes typed in the body become characters, written back as JSON escapes
      {{{"add", "--keys", "kb", "--md", "a\\nb\\t\\\\ \\q \"x\""},
        "added super+kb to {dir}/quillmar.yml (7 chords)\n", "", 0},
       main_with("  - keys: kb\n    md: \"a\\nb\\t\\\\ \\\\q \\\"x\\\"\"\n"), PACK},
      {{{"add", "--keys", "kb", "--table", "a|b", "--when", "Mail", "--when", "Notes \"x\"", "--json"},
        "{\n  \"added\": \"kb\",\n  \"chords\": 7,\n  \"file\": \"{dir}/quillmar.yml\",\n  \"line\": 18,\n"
        "  \"ok\": true\n}\n",
        "", 0},
       main_with("  - keys: kb\n    apps: [\"Mail\", \"Notes \\\"x\\\"\"]\n    table: \"a|b\"\n"), PACK},
      {{{"add", "--keys", "kb", "--text", "hi", "--file", "packs/work.yml", "--json"},
        "{\n  \"added\": \"kb\",\n  \"chords\": 7,\n  \"file\": \"{dir}/packs/work.yml\",\n  \"line\": 4,\n"
        "  \"ok\": true\n}\n",
        "", 0},
       MAIN, PACK + "  - keys: kb\n    text: \"hi\"\n"},
      // same keys in another scope, in a pack that is read later: the pack's chord wins
      {{{"add", "--keys", "gh", "--text", "app", "--when", "Safari", "--file", "~/packs/work.yml"},
        "added super+gh to {dir}/packs/work.yml (6 chords)\n", "", 0},
       MAIN, PACK + "  - keys: gh\n    apps: [\"Safari\"]\n    text: \"app\"\n"},
  };
  for (const Row& row : rows) {
    // Rows share one home folder, so the chord added by the previous row must be undone first.
    // Otherwise counts and line numbers would drift, and "kb" would already exist.
    SetUp();
    // Without this the files would already be in the history, and the three baselines expected
    // below would not be the first entries.
    std::filesystem::remove_all(home / ".history");
    expect(row.c);
    EXPECT_EQ(file("quillmar.yml"), row.main);
    EXPECT_EQ(file("packs/work.yml"), row.pack);
    // The row does not name its target: a pack that is expected to stay as it was means the chord
    // went to the main file.
    std::string target = row.pack == PACK ? "quillmar.yml" : "packs/work.yml";
    // Every file the configuration reads gets a baseline, not only the one written to: main file,
    // import source, then pack. The add comes last, and args[2] is the value after --keys.
    EXPECT_EQ(history(), (std::vector<std::string>{
                             "hand-edit quillmar.yml: baseline (first snapshot)",
                             "hand-edit snips.csv: baseline (first snapshot)",
                             "hand-edit packs/work.yml: baseline (first snapshot)",
                             "cli " + target + ": add chord " + row.c.args[2],
                         }));
  }
}

// These are found before the commit starts. With --json the same message moves from standard error
// to standard output, and the exit code stays 1.
TEST_F(Add, RefusesBeforeWritingAnything) {
  const std::string secret = "this looks like a password/token: never put secret values in quillmar.yml. Ask the user "
                             "to run `quillmar secret set NAME` and use ${secret:NAME} in the chord.";
  const Case cases[] = {
      {{"add"}, "", "quillmar: add needs --keys\n", 1},
      {{"add", "--text", "x"}, "", "quillmar: add needs --keys\n", 1},
      {{"add", "--keys", "kb"}, "", "quillmar: add needs exactly one of --text, --md, --table\n", 1},
      {{"add", "--keys", "kb", "--text", "x", "--md", "y"}, "",
       "quillmar: add needs exactly one of --text, --md, --table\n", 1},
      {{"add", "--keys", "kb", "--text", "token: Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE"}, "", "quillmar: " + secret + "\n", 1},
      {{"add", "--keys", "kb", "--text", "a;Xk9f2LmQ7pR4tZ8wB3nV6yH1sD5gJ0cE", "--json"},
       "{\n  \"error\": \"" + secret + "\",\n  \"ok\": false\n}\n", "", 1},
      {{"add", "--keys", "ab", "--text", "y"}, "",
       "quillmar: keys 'ab' already exist in that scope (see `quillmar explain ab`); pick other keys or a --when "
       "scope\n",
       1},
      // scopes compare without letter case and order
      {{"add", "--keys", "sf", "--text", "y", "--when", "Safari"}, "",
       "quillmar: keys 'sf' already exist in that scope (see `quillmar explain sf`); pick other keys or a --when "
       "scope\n",
       1},
      {{"add", "--keys", "two", "--text", "y", "--when", "a", "--when", "b"}, "",
       "quillmar: keys 'two' already exist in that scope (see `quillmar explain two`); pick other keys or a --when "
       "scope\n",
       1},
      {{"add", "--keys", "kb", "--text", "y", "--file", "packs/loose.yml"}, "",
       "quillmar: {dir}/packs/loose.yml is not part of the config; create it with `quillmar pack new NAME`\n", 1},
      // an import source is read through a conversion: YAML appended to it would be lost
      {{"add", "--keys", "kb", "--text", "y", "--file", "snips.csv"}, "",
       "quillmar: {dir}/snips.csv is not part of the config; create it with `quillmar pack new NAME`\n", 1},
  };
  // The rows can share one home without a reset because none of them may write.
  for (const Case& c : cases) expect(c);
  expect_unchanged();
  // Not even a baseline is taken, which sets these refusals apart from the failed commits of the
  // next test.
  EXPECT_FALSE(std::filesystem::exists(home / ".history"));
}

// These pass the early checks and fail only when the configuration with the new chord is loaded.
// For example, "ab" for Mail is a different scope from the existing "ab", so the scope check lets
// it through, but one file may not hold the same keys twice.
TEST_F(Add, CommitThatWouldNotLoadLeavesTheFileAsItWas) {
  const std::string not_added = "quillmar: not added (the config would not load, file left as it was): ";
  const Case cases[] = {
      {{"add", "--keys", "AB", "--text", "y"}, "",
       not_added + "{dir}/quillmar.yml: invalid keys 'AB': use 1-8 chars of a-z 0-9\n", 1},
      // another scope, but the same keys twice in one file
      {{"add", "--keys", "ab", "--text", "y", "--when", "Mail"}, "",
       not_added + "{dir}/quillmar.yml: duplicate keys 'ab'\n", 1},
      {{"add", "--keys", "pk", "--text", "y", "--when", "Mail", "--file", "packs/work.yml"}, "",
       not_added + "{dir}/packs/work.yml: duplicate keys 'pk'\n", 1},
      // a line feed in the keys is quoted: it cannot add YAML lines of its own
      {{"add", "--keys", "x\nchords:", "--text", "y"}, "",
       not_added + "{dir}/quillmar.yml: invalid keys 'x\nchords:': use 1-8 chars of a-z 0-9\n", 1},
  };
  for (const Case& c : cases) expect(c);
  expect_unchanged();
  // Baselines may remain from the attempt, but no "cli" entry may. Searching backwards from
  // position 0 can match only at the start, so this is a prefix test.
  for (const std::string& entry : history()) EXPECT_EQ(entry.rfind("hand-edit ", 0), 0u) << entry;
}

// The lock is taken before the history is touched, so a failure leaves neither a changed file nor
// a baseline.
TEST_F(Add, LockThatFailsSaysWhyAndChangesNothing) {
  // the lock file cannot be opened: a folder stands in its place
  home.mkdir("quillmar.yml.lock");
  expect_all({
      {{"add", "--keys", "kb", "--text", "y"}, "", "quillmar: {dir}/quillmar.yml: cannot lock: Is a directory\n", 1},
      {{"add", "--keys", "kb", "--text", "y", "--json"},
       "{\n  \"error\": \"{dir}/quillmar.yml: cannot lock: Is a directory\",\n  \"ok\": false\n}\n", "", 1},
  });
  expect_unchanged();
  // history() calls value() on the result, so this also relies on read_entries succeeding with no
  // entries when nothing was recorded.
  EXPECT_TRUE(history().empty());
}

TEST_F(Add, PlantedTemporaryNamesAreNeitherFollowedNorInTheWay) {
  // names a writer with a fixed temporary would have used: a link to a victim, a folder
  std::string victim = home.write("victim", "keep me\n");
  std::filesystem::create_symlink(victim, home / "quillmar.yml.qm-tmp");
  home.mkdir("packs/work.yml.qm-tmp");
  // The two adds build on each other in the same home, so the count goes from 7 to 8.
  expect_all({
      {{"add", "--keys", "kb", "--text", "y"}, "added super+kb to {dir}/quillmar.yml (7 chords)\n", "", 0},
      {{"add", "--keys", "kc", "--text", "z", "--file", "packs/work.yml"},
       "added super+kc to {dir}/packs/work.yml (8 chords)\n", "", 0},
  });
  EXPECT_EQ(file("victim"), "keep me\n");
  // Had the planted link been used as the temporary and renamed into place, the configuration
  // would now be a link to the victim.
  EXPECT_FALSE(std::filesystem::is_symlink(home / "quillmar.yml"));
  EXPECT_EQ(file("quillmar.yml"), main_with("  - keys: kb\n    text: \"y\"\n"));
  EXPECT_EQ(file("packs/work.yml"), PACK + "  - keys: kc\n    text: \"z\"\n");
}

// A file saved by an editor that writes a byte-order mark: the chords line is found behind it, and
// the mark stays where it was.
TEST_F(Add, ConfigurationLedByAByteOrderMark) {
  // The UTF-8 form of the mark. It sits directly before "chords:", so a search for a line that
  // starts with that word has to step over three bytes.
  const std::string bom = "\xEF\xBB\xBF";
  home.write("quillmar.yml", bom + "chords:\n  - keys: ab\n    text: x\n");
  expect({{"add", "--keys", "kb", "--text", "y"}, "added super+kb to {dir}/quillmar.yml (2 chords)\n", "", 0});
  EXPECT_EQ(file("quillmar.yml"), bom + "chords:\n  - keys: ab\n    text: x\n  - keys: kb\n    text: \"y\"\n");
}

// Snapshots and the log are no easier to read than the configuration they record, and never
// wider than 0644.
TEST_F(Add, HistoryTakesThePermissionBitsOfTheConfiguration) {
  // The expected mode is the configuration's bits masked with 0644: 0666 loses its group and
  // others write bits and gives 0644, while 0600 and 0640 pass unchanged.
  struct Case { mode_t config; mode_t expected; };
  for (const Case& c : {Case{0600, 0600}, Case{0640, 0640}, Case{0666, 0644}}) {
    // A new folder for each mode, since history files left by an earlier case would keep their old
    // bits. The command is therefore built by hand instead of going through the fixture's home.
    qmtest::TempDir dir;
    std::string path = dir.write("quillmar.yml", "chords:\n  - keys: ab\n    text: x\n");
    // Set explicitly because chmod, unlike file creation, is not narrowed by the umask.
    ASSERT_EQ(::chmod(path.c_str(), c.config), 0);
    qmtest::Invocation run_add;
    run_add.args = {"add", "--keys", "kb", "--text", "y"};
    run_add.home = dir.path();
    run_add.config = path;
    qmtest::Outcome got = qmtest::run_daemon(run_add);
    ASSERT_EQ(got.code, 0) << got;
    std::vector<std::string> written = {dir / ".history/history.ndjson"};
    for (const auto& e : std::filesystem::directory_iterator(dir / ".history/objects")) written.push_back(e.path());
    EXPECT_EQ(written.size(), 3u);  // the log, the baseline and the new version
    for (const std::string& file : written) {
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
      // The mask drops the file type and keeps the permission, set-id and sticky bits.
      EXPECT_EQ(st.st_mode & 07777, c.expected) << file << " of a configuration with " << std::oct << c.config;
    }
  }
}

TEST_F(Add, HandEditBeforeTheCommandIsItsOwnEntry) {
  expect({{"add", "--keys", "k1", "--text", "one"}, "added super+k1 to {dir}/quillmar.yml (7 chords)\n", "", 0});
  // A comment line changes the text but not the chords, so the second add still counts 8.
  std::string edited = file("quillmar.yml") + "# note\n";
  home.write("quillmar.yml", edited);
  expect({{"add", "--keys", "k2", "--text", "two"}, "added super+k2 to {dir}/quillmar.yml (8 chords)\n", "", 0});
  std::vector<std::string> entries = history();
  // Three baselines and k1 fill entries 0 to 3. The edit is noticed only when the next add runs,
  // and it is recorded ahead of that add, so the difference stored for k2 does not include it.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[4], "hand-edit quillmar.yml: hand edit (+1 -0 lines)");
  EXPECT_EQ(entries[5], "cli quillmar.yml: add chord k2");
}

TEST_F(Add, SymlinkedConfigurationStaysALinkAndKeepsItsMode) {
  std::string real = home.write("dotfiles/quillmar.yml", "chords:\n  - keys: ab\n    text: x\n");
  ::chmod(real.c_str(), 0640);
  // SetUp left a regular file under this name, and create_symlink fails on a name that exists.
  std::filesystem::remove(home / "quillmar.yml");
  std::filesystem::create_symlink(real, home / "quillmar.yml");
  expect({{"add", "--keys", "kb", "--text", "y"}, "added super+kb to {dir}/quillmar.yml (2 chords)\n", "", 0});
  EXPECT_TRUE(std::filesystem::is_symlink(home / "quillmar.yml"));
  // The new text must reach the file the link points to. Replacing the link itself would leave
  // this file without the chord.
  EXPECT_EQ(qmtest::read_file(real), "chords:\n  - keys: ab\n    text: x\n  - keys: kb\n    text: \"y\"\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Add, FileWithoutChordsGetsABlock) {
  // No line feed at the end: the add has to supply one, or "chords:" would run on from "Ann".
  // Nothing is included or imported here, so the count is 1.
  home.write("quillmar.yml", "vars:\n  me: Ann");
  expect({{"add", "--keys", "kb", "--text", "y"}, "added super+kb to {dir}/quillmar.yml (1 chords)\n", "", 0});
  EXPECT_EQ(file("quillmar.yml"), "vars:\n  me: Ann\nchords:\n  - keys: kb\n    text: \"y\"\n");
}

}  // namespace
