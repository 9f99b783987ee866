#include "daemon/ui/config_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/sys/file.h"
#include "daemon/main/starter_config.h"

namespace {

namespace fs = std::filesystem;

class AdoptFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("qm-adopt-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "old");
    fs::create_directories(root / "new");
    write(root / "old/quillmar.yml", "chords:\n  - keys: hi\n    text: mine\n");
  }
  void TearDown() override { fs::remove_all(root); }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  static std::string read(const fs::path& p) { return sys::read_file(p.string(), 1 << 20).value(); }
  std::string choice() const { return (root / "state/quillmar/config-dir").string(); }

  fs::path root;
};

TEST_F(AdoptFolder, AnEmptyFolderGetsACopyOfTheCurrentConfiguration) {
  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "old/quillmar.yml").string(), choice()), std::nullopt);
  EXPECT_EQ(read(root / "new/quillmar.yml"), "chords:\n  - keys: hi\n    text: mine\n");
  EXPECT_EQ(read(choice()), (root / "new").string());  // no final line feed
}

TEST_F(AdoptFolder, StarterTextOnlyWhenTheCurrentFileCannotBeRead) {
  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "missing.yml").string(), choice()), std::nullopt);
  EXPECT_EQ(read(root / "new/quillmar.yml"), main_::STARTER_CONFIG);
}

TEST_F(AdoptFolder, AnExistingConfigurationIsLeftUntouched) {
  write(root / "new/quillmar.yml", "chords: []\n");
  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "old/quillmar.yml").string(), choice()), std::nullopt);
  EXPECT_EQ(read(root / "new/quillmar.yml"), "chords: []\n");
  EXPECT_EQ(read(choice()), (root / "new").string());
}

TEST_F(AdoptFolder, ADanglingLinkIsNeverWrittenThrough) {
  fs::create_symlink(root / "elsewhere.yml", root / "new/quillmar.yml");
  EXPECT_EQ(ui::adopt_folder((root / "new").string(), (root / "old/quillmar.yml").string(), choice()), std::nullopt);
  EXPECT_FALSE(fs::exists(root / "elsewhere.yml"));
}

TEST_F(AdoptFolder, FailuresAreTheTooltipTexts) {
  // A plain file where the folder (or the choice file's folder) would have to be.
  write(root / "blocker", "");
  EXPECT_EQ(ui::adopt_folder((root / "blocker").string(), (root / "old/quillmar.yml").string(), choice()),
            "cannot write quillmar.yml in that folder");
  EXPECT_FALSE(fs::exists(choice()));  // the choice is not saved

  EXPECT_EQ(ui::adopt_folder((root / "old").string(), (root / "old/quillmar.yml").string(),
                             (root / "blocker/config-dir").string()),
            "cannot save the folder choice");
}

}  // namespace
