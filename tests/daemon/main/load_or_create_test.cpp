/*
 * Checks both outcomes of a start-up load: a missing file is written out and loads without error,
 * while a path that cannot be read gives the error text.
 */
#include "daemon/main/load_or_create.h"

#include <gtest/gtest.h>

#include "daemon/main/starter_config.h"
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
  // The configuration is dereferenced after a failed load, so the pointer must be non-null even
  // then.
  EXPECT_EQ(start.config->order.size(), 0u);
}

}  // namespace
