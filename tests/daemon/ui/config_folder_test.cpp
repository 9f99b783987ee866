/*
 * Runs adopt_folder on real files: it gets the chosen folder, the current main file, the files the
 * running configuration has read and the path where the choice is saved. It answers nothing on
 * success and otherwise the text to show. Each test lays out an old and a new folder under root,
 * makes the call and reads back what was copied and whether the choice was saved. A refusal has to
 * come before the first copy, and several tests depend on that order.
 */
#include "daemon/ui/config_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/sys/file.h"
#include "daemon/config/starter_config.h"

namespace {

namespace fs = std::filesystem;

class AdoptFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run side by side out of each other's
    // folders; the removal below clears what an ended run with the same id may have left.
    root = fs::temp_directory_path() / ("qm-adopt-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "old");
    fs::create_directories(root / "new");
    write(root / "old/quillmar.yml", "chords:\n  - keys: hi\n    text: mine\n");
  }
  void TearDown() override { fs::remove_all(root); }
  // The temporary stream closes at the end of the statement, so the text can be read back on the
  // next line. It creates no folders, and a failed open goes unnoticed, so the parent folder must
  // exist first.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  static std::string read(const fs::path& p) { return sys::read_file(p.string(), 1 << 20).value(); }
  // SetUp does not create state/quillmar, so saving the choice has to create the folders above the
  // file as well.
  std::string choice() const { return (root / "state/quillmar/config-dir").string(); }

  fs::path root;
};

TEST_F(AdoptFolder, AnEmptyFolderGetsACopyOfTheCurrentConfiguration) {
  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "old/quillmar.yml").string(), {}, choice()), std::nullopt);
  EXPECT_EQ(read(root / "new/quillmar.yml"), "chords:\n  - keys: hi\n    text: mine\n");
  EXPECT_EQ(read(choice()), (root / "new").string());  // no final line feed
}

TEST_F(AdoptFolder, StarterTextOnlyWhenTheCurrentFileCannotBeRead) {
  // An unreadable current file is not a failure: the answer is still empty and the new folder gets
  // a configuration that loads from the starter text.
  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "missing.yml").string(), {}, choice()), std::nullopt);
  EXPECT_EQ(read(root / "new/quillmar.yml"), main_::STARTER_CONFIG);
}

TEST_F(AdoptFolder, AnExistingConfigurationIsLeftUntouched) {
  write(root / "new/quillmar.yml", "chords: []\n");
  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "old/quillmar.yml").string(), {}, choice()), std::nullopt);
  EXPECT_EQ(read(root / "new/quillmar.yml"), "chords: []\n");
  EXPECT_EQ(read(choice()), (root / "new").string());
}

TEST_F(AdoptFolder, ADanglingLinkIsNeverWrittenThrough) {
  // A check that follows links reports this name as missing, and a plain write to it would then
  // create elsewhere.yml, outside the chosen folder. The call still counts as a success.
  fs::create_symlink(root / "elsewhere.yml", root / "new/quillmar.yml");
  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "old/quillmar.yml").string(), {}, choice()), std::nullopt);
  EXPECT_FALSE(fs::exists(root / "elsewhere.yml"));
}

TEST_F(AdoptFolder, FailuresAreTheTooltipTexts) {
  // A plain file where the folder (or the choice file's folder) would have to be.
  write(root / "blocker", "");
  EXPECT_EQ(ui::adopt_folder((root / "blocker").string(), (root / "old/quillmar.yml").string(), {}, choice()),
            "cannot write quillmar.yml in that folder");
  EXPECT_FALSE(fs::exists(choice()));  // the choice is not saved

  // The chosen folder already holds a quillmar.yml, so only saving the choice can fail here: its
  // parent is a plain file.
  EXPECT_EQ(ui::adopt_folder((root / "old").string(), (root / "old/quillmar.yml").string(), {},
                             (root / "blocker/config-dir").string()),
            "cannot save the folder choice");
}

TEST_F(AdoptFolder, TheWholeConfigurationMovesIntoAnEmptyFolder) {
  // Covers a pack in use, one whose include is commented out, an include outside packs and an
  // imported table. The switched-off pack has to come along too, or it could not be switched on
  // after the move.
  const std::string main_text =
      "include:\n  - packs/on.yml\n  # - packs/off.yml\n  - more/extra.yml\nimport:\n  - csv: words.csv\nchords: []\n";
  write(root / "old/quillmar.yml", main_text);
  // A folder whose name ends like a pack's; it must be passed over, not copied and not taken for a
  // failure.
  fs::create_directories(root / "old/packs/folder.yml");
  fs::create_directories(root / "old/more");
  write(root / "old/packs/on.yml", "chords:\n  - keys: on\n    text: on\n");
  write(root / "old/packs/off.yml", "chords: []\n");
  write(root / "old/more/extra.yml", "chords: []\n");
  write(root / "old/words.csv", "x,y\n");
  write(root / "old/env", "A=1\n");
  write(root / "old/secrets.qmv", "{\"v\":1}");
  // The mode is set outright because the umask decides what a new file gets; the copy is checked
  // for the same owner-only mode below.
  fs::permissions(root / "old/secrets.qmv", fs::perms::owner_read | fs::perms::owner_write);
  write(root / "old/notes.txt", "not part of it\n");
  // A pack already there with the same bytes is taken as copied.
  fs::create_directories(root / "new/packs");
  write(root / "new/packs/off.yml", "chords: []\n");

  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "old/quillmar.yml").string(), {}, choice()), std::nullopt);
  const std::pair<const char*, std::string> expected[] = {
      {"quillmar.yml", main_text},
      {"packs/on.yml", "chords:\n  - keys: on\n    text: on\n"},
      {"packs/off.yml", "chords: []\n"},
      {"more/extra.yml", "chords: []\n"},
      {"words.csv", "x,y\n"},
      {"env", "A=1\n"},
      {"secrets.qmv", "{\"v\":1}"},
  };
  for (const auto& [rel, text] : expected) EXPECT_EQ(read(root / "new" / rel), text) << rel;
  EXPECT_FALSE(fs::exists(root / "new/packs/folder.yml"));
  EXPECT_FALSE(fs::exists(root / "new/notes.txt"));
  EXPECT_EQ(fs::status(root / "new/secrets.qmv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read(choice()), (root / "new").string());
}

TEST_F(AdoptFolder, AFileThatCannotComeAlongRefusesTheChoice) {
  struct Case {
    const char* name;
    std::string main_text;
    std::vector<std::string> running_files;  // relative to the old folder
    std::string message;                     // "ROOT" stands for the test's folder
  };
  // In the second case the main file does not parse, so the outside file is known only from the
  // running list. Its path, old/sub/../../shared.yml, has to come out as ROOT/shared.yml although
  // old/sub does not exist.
  const Case cases[] = {
      {"an include beside the folder", "include:\n  - ../shared.yml\nchords: []\n", {},
       "config folder not changed: ROOT/shared.yml would be left behind (it lies outside the configuration's folder)"},
      {"an include the running configuration read", "chords: [broken\n", {"sub/../../shared.yml"},
       "config folder not changed: ROOT/shared.yml would be left behind (it lies outside the configuration's folder)"},
      {"the chosen folder holds another pack", "include:\n  - packs/p.yml\nchords: []\n", {},
       "config folder not changed: ROOT/old/packs/p.yml would be left behind (the chosen folder holds a different one)"},
  };
  write(root / "shared.yml", "chords: []\n");
  fs::create_directories(root / "old/packs");
  write(root / "old/packs/p.yml", "chords: []\n");
  fs::create_directories(root / "new/packs");
  // This pack differs from the old one in all three cases, yet the first two expect the message
  // about the file outside the folder.
  write(root / "new/packs/p.yml", "chords:\n  - keys: mine\n    text: theirs\n");
  write(root / "old/env", "A=1\n");
  // The cases share one set of folders, which works only because a refusal leaves the new folder
  // and the choice as they were.
  for (const Case& c : cases) {
    write(root / "old/quillmar.yml", c.main_text);
    std::vector<std::string> running;
    for (const std::string& rel : c.running_files) running.push_back((root / "old" / rel).string());
    std::string message = c.message;
    // Each message must contain ROOT: if it were not found, replace would get npos as its position
    // and throw.
    message.replace(message.find("ROOT"), 4, root.string());
    EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "old/quillmar.yml").string(), running, choice()), message)
        << c.name;
    // Nothing was copied and nothing saved.
    EXPECT_FALSE(fs::exists(root / "new/quillmar.yml")) << c.name;
    EXPECT_FALSE(fs::exists(root / "new/env")) << c.name;
    EXPECT_FALSE(fs::exists(choice())) << c.name;
  }
}

TEST_F(AdoptFolder, AnIncludeNamedByItsFullPathStaysWhereItIs) {
  write(root / "shared.yml", "chords: []\n");
  // A full path means the same file from any folder, so it neither has to be copied nor stands in
  // the way, unlike ../shared.yml, which is resolved from the main file's folder.
  write(root / "old/quillmar.yml", "include:\n  - " + (root / "shared.yml").string() + "\nchords: []\n");
  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "old/quillmar.yml").string(), {}, choice()), std::nullopt);
  EXPECT_TRUE(fs::exists(root / "new/quillmar.yml"));
  EXPECT_FALSE(fs::exists(root / "new/shared.yml"));
}

}  // namespace
