/*
 * Checks what a start gets for a path that is missing, unreadable or impossible to examine. Only a
 * path where nothing exists receives the starter text; the other cases return an error, and where
 * the configuration is checked it is present but empty, so callers can use it either way.
 */
#include "daemon/config/load_or_create.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "daemon/config/starter_config.h"
#include "tests/support/daemon.h"

namespace {

TEST(LoadOrCreateConfig, MissingFileIsCreatedFromTheStarterWithItsFolders) {
  qmtest::TempDir dir;
  std::string path = dir / "a/b/quillmar.yml";
  auto start = main_::load_or_create_config(path);
  EXPECT_FALSE(start.error.has_value());
  EXPECT_EQ(qmtest::read_file(path), main_::STARTER_CONFIG);
}

TEST(LoadOrCreateConfig, ExistingFileThatDoesNotLoadGivesAnEmptyConfigAndTheError) {
  qmtest::TempDir dir;
  std::string path = dir.mkdir("quillmar.yml");  // exists, cannot be read as a file
  auto start = main_::load_or_create_config(path);
  ASSERT_TRUE(start.error.has_value());
  EXPECT_EQ(*start.error, path + ": cannot read: Is a directory");
  EXPECT_EQ(start.config->order.size(), 0u);
}

TEST(LoadOrCreateConfig, ALinkOrAnUnexaminablePathIsAnErrorNeverAStarter) {
  qmtest::TempDir dir;
  std::string link = dir / "quillmar.yml";
  ASSERT_EQ(::symlink((dir / "target.yml").c_str(), link.c_str()), 0);
  auto dangling = main_::load_or_create_config(link);
  ASSERT_TRUE(dangling.error.has_value());
  // Writing through the link would have created its target, so the target's absence shows that
  // nothing was written.
  EXPECT_FALSE(std::filesystem::exists(dir / "target.yml"));
  EXPECT_EQ(dangling.config->order.size(), 0u);

  dir.write("file", "");
  std::string under_file = dir / "file/quillmar.yml";
  auto unexaminable = main_::load_or_create_config(under_file);
  // A plain file stands where a folder is needed, which is a different error from a missing path,
  // so no starter is tried.
  EXPECT_EQ(unexaminable.error, under_file + ": Not a directory");
}

}  // namespace
