// How the writing commands end when something around the write goes wrong: a history that cannot
// record a change already in place, temporaries left by killed writers, a file-size limit and a
// configuration folder that does not exist.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/daemon/cli/edit_cases.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Case;

const std::string MAIN = "chords:\n  - keys: a0\n    text: first\n";

class WriteFailures : public cli_test::EditTest {
 protected:
  std::vector<std::string> names_in(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The file is replaced and loads; only the history entry is missing. That is no failure: the
// command says what happened and ends with 0, so a script does not run it again.
TEST_F(WriteFailures, ChangeWrittenButNotRecordedSaysSoAndSucceeds) {
  home.write("quillmar.yml", MAIN);
  home.write(".history/objects", "a file where the snapshots belong");
  const std::string warning = "quillmar: {dir}/quillmar.yml was changed, but the history could not record it: Not a directory\n";
  expect_all({
      {{"add", "--keys", "ab", "--text", "hi"}, "added super+ab to {dir}/quillmar.yml (2 chords)\n", warning, 0},
      {{"set", "ab", "--text", "new"}, "updated super+ab in {dir}/quillmar.yml\n", warning, 0},
      {{"rename", "ab", "cd"}, "renamed super+ab to super+cd\n", warning, 0},
      {{"var", "set", "me", "Ann"}, "set ${me}\n", warning, 0},
  });
  qmtest::Outcome json = run({"rm", "cd", "--json"});
  EXPECT_EQ(json.code, 0) << json;
  EXPECT_NE(json.out.find("\"warning\": \"" + home / "quillmar.yml" + " was changed, but the history could not record it"),
            std::string::npos) << json;
  EXPECT_EQ(json.err, "");
  EXPECT_NE(file("quillmar.yml").find("# - keys: cd"), std::string::npos) << file("quillmar.yml");
}

TEST_F(WriteFailures, TemporariesOfKilledWritersGoAtTheNextWrite) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string live = std::to_string(::getpid());
  home.write("quillmar.yml", MAIN);
  const std::string hash = std::string(64, 'a');
  home.write("quillmar.yml." + dead + "-0.tmp", "half of a");
  home.write("quillmar.yml." + live + "-1.tmp", "a writer still at work");
  home.write(".history/objects/" + hash + "." + dead + "-4.tmp", "half of a snapshot");

  qmtest::Outcome got = run({"add", "--keys", "ab", "--text", "hi"});
  ASSERT_EQ(got.code, 0) << got;
  EXPECT_EQ(names_in(home.path()), (std::vector<std::string>{".history", "quillmar.yml", "quillmar.yml." + live + "-1.tmp",
                                                             "quillmar.yml.lock"}));
  for (const std::string& name : names_in(home / ".history/objects")) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

// Under `ulimit -f` a write past the limit fails with its error; the process is not killed in the
// middle of it and leaves no partial temporary.
TEST_F(WriteFailures, FileSizeLimitFailsTheWriteInsteadOfKillingIt) {
  std::string text = MAIN;
  while (text.size() < 8192) text += "# a comment that makes the file larger than the limit\n";
  home.write("quillmar.yml", text);
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limited = before;
  limited.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  qmtest::Outcome got = run({"add", "--keys", "ab", "--text", "hi"});
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);

  EXPECT_EQ(got.code, 1) << got;
  EXPECT_EQ(got.err, cli_test::with_dir("quillmar: {dir}/quillmar.yml: File too large\n", home.path()));
  EXPECT_EQ(file("quillmar.yml"), text);
  for (const std::string& name : names_in(home.path())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  if (fs::exists(home / ".history/objects")) {
    for (const std::string& name : names_in(home / ".history/objects")) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  }
}

// Without a configuration folder there is nothing to lock: each command gives its own answer for
// a configuration that is not there.
TEST_F(WriteFailures, MissingConfigurationFolderGivesEachCommandsOwnMessage) {
  config_path = home / "absent/quillmar.yml";
  const std::string not_loaded =
      "quillmar: {dir}/absent/quillmar.yml: cannot read: No such file or directory (run `quillmar check` and fix it first)\n";
  home.write("in.csv", "keys,text\nab,hi\n");
  expect_all({
      {{"undo"}, "", "quillmar: nothing to undo\n", 1},
      {{"set", "ab", "--text", "hi"}, "", not_loaded, 1},
      {{"rm", "ab"}, "", not_loaded, 1},
      {{"rename", "ab", "cd"}, "", not_loaded, 1},
      {{"var", "set", "me", "Ann"}, "", not_loaded, 1},
      {{"var", "rm", "me"}, "", not_loaded, 1},
      {{"pack", "new", "work"}, "", not_loaded, 1},
      {{"import", "csv", "{dir}/in.csv"}, "", not_loaded, 1},
      {{"restore", "1"}, "", "quillmar: no history entry #1\n", 1},
  });
  EXPECT_FALSE(fs::exists(home / "absent"));
}

}  // namespace
