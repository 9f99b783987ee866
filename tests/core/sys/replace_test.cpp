#include "core/sys/replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>
#include <string>

#include <fmt/format.h>

#include "tests/support/daemon.h"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every name in the folder, so a test sees that no temporary is left behind.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs first in this program, while the temporaries are still numbered from 0: names planted where
// the next temporaries will be created are skipped, never written through.
TEST(ReplaceFile, PlantedTemporaryNamesAreNotFollowed) {
  qmtest::TempDir dir;
  std::string victim = dir.write("victim", "keep me");
  std::string target = dir.write("quillmar.yml", "old");
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(::symlink(victim.c_str(), fmt::format("{}.{}-{}.tmp", target, ::getpid(), n).c_str()), 0);
  }
  ASSERT_TRUE(sys::replace_file(target, "new").ok());
  EXPECT_EQ(qmtest::read_file(victim), "keep me");
  EXPECT_EQ(qmtest::read_file(target), "new");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(names_in(dir.path()).size(), 5u);  // victim, target and the three planted links
}

TEST(ReplaceFile, KeepsPermissionBitsOrGivesTheNewMode) {
  qmtest::TempDir dir;
  ::umask(022);
  struct Case { std::string name; std::optional<mode_t> existing; mode_t new_mode; mode_t expected; };
  const Case cases[] = {
      {"private", 0600, 0666, 0600},
      {"shared", 0644, 0600, 0644},
      {"exec", 0750, 0600, 0750},
      {"new-default", std::nullopt, 0666, 0644},
      {"new-private", std::nullopt, 0600, 0600},
  };
  for (const auto& c : cases) {
    std::string path = dir / c.name;
    if (c.existing) {
      dir.write(c.name, "old");
      ASSERT_EQ(::chmod(path.c_str(), *c.existing), 0);
    }
    ASSERT_TRUE(sys::replace_file(path, "new text", {.new_mode = c.new_mode}).ok()) << c.name;
    EXPECT_EQ(qmtest::read_file(path), "new text") << c.name;
    EXPECT_EQ(mode_of(path), c.expected) << c.name;
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"exec", "new-default", "new-private", "private", "shared"}));
}

TEST(ReplaceFile, WritesThroughSymbolicLinks) {
  qmtest::TempDir dir;
  std::string real = dir.write("real/quillmar.yml", "old");
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  // A chain: a relative link to an absolute link to the file.
  ASSERT_EQ(::symlink(real.c_str(), (dir / "abs.yml").c_str()), 0);
  ASSERT_EQ(::symlink("abs.yml", (dir / "quillmar.yml").c_str()), 0);
  ASSERT_TRUE(sys::replace_file(dir / "quillmar.yml", "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir / "quillmar.yml"));
  EXPECT_TRUE(fs::is_symlink(dir / "abs.yml"));
  EXPECT_EQ(qmtest::read_file(real), "new");
  EXPECT_EQ(mode_of(real), 0600u);
  EXPECT_EQ(names_in(dir / "real"), (std::vector<std::string>{"quillmar.yml"}));

  // A link to a file not there yet creates that file.
  ASSERT_EQ(::symlink("later.yml", (dir / "dangling.yml").c_str()), 0);
  ASSERT_TRUE(sys::replace_file(dir / "dangling.yml", "made").ok());
  EXPECT_EQ(qmtest::read_file(dir / "later.yml"), "made");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.yml"));
}

// Files that are read without following links are replaced the same way: the link goes, the
// file it led to stays as it was.
TEST(ReplaceFile, CanReplaceALinkInsteadOfWritingThroughIt) {
  qmtest::TempDir dir;
  std::string elsewhere = dir.write("elsewhere", "keep me");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (dir / "keychain.json").c_str()), 0);
  ASSERT_TRUE(sys::replace_file(dir / "keychain.json", "new", {.new_mode = 0600, .keep_mode = false, .follow_links = false}).ok());
  EXPECT_FALSE(fs::is_symlink(dir / "keychain.json"));
  EXPECT_EQ(qmtest::read_file(dir / "keychain.json"), "new");
  EXPECT_EQ(mode_of(dir / "keychain.json"), 0600u);
  EXPECT_EQ(qmtest::read_file(elsewhere), "keep me");
}

TEST(ReplaceFile, FailuresGiveTheErrnoAndLeaveNothing) {
  qmtest::TempDir dir;
  dir.mkdir("folder");
  ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
  struct Case { std::string path; int code; };
  const Case cases[] = {
      {dir / "folder", EISDIR},
      {dir / "missing/file", ENOENT},
      {dir / "loop-a", ELOOP},
  };
  for (const auto& c : cases) {
    auto got = sys::replace_file(c.path, "x");
    ASSERT_FALSE(got.ok()) << c.path;
    EXPECT_EQ(got.error(), c.code) << c.path;
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "loop-a", "loop-b"}));
  EXPECT_TRUE(names_in(dir / "folder").empty());
}

}  // namespace
