/*
 * Checks that sys::create_file makes a file only where no name exists yet, and that a failure
 * comes back as the errno value, leaving existing files and link targets untouched.
 */
#include "core/sys/create.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/daemon.h"

namespace {

namespace fs = std::filesystem;

TEST(CreateFile, WritesANewFileOnly) {
  qmtest::TempDir dir;
  ASSERT_TRUE(sys::create_file(dir / "new.yml", "chords:\n", 0640));
  EXPECT_EQ(qmtest::read_file(dir / "new.yml"), "chords:\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new.yml").c_str(), &st), 0);
  // The process umask may take bits away from 0640, but none may be added: a file made with 0644
  // would leave 0004 here and fail.
  EXPECT_EQ(st.st_mode & 0777 & ~0640u, 0u);

  // whatever stands there already (a file, a link to a file, a link to nowhere) is left alone
  dir.write("old.yml", "keep");
  fs::create_symlink(dir / "old.yml", dir / "link.yml");
  fs::create_symlink(dir / "nowhere.yml", dir / "dangling.yml");
  // The dangling link is the telling case: an open that followed it would create nowhere.yml.
  // new.yml, made above, shows that a second create is refused too.
  for (const char* name : {"old.yml", "link.yml", "dangling.yml", "new.yml"}) {
    auto created = sys::create_file(dir / name, "x");
    ASSERT_FALSE(created) << name;
    EXPECT_EQ(created.error(), EEXIST) << name;
  }
  EXPECT_EQ(qmtest::read_file(dir / "old.yml"), "keep");
  EXPECT_FALSE(fs::exists(dir / "nowhere.yml"));

  auto missing_folder = sys::create_file(dir / "no/such.yml", "x");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), ENOENT);
}

}  // namespace
