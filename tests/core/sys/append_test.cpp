/*
 * Checks AppendFile, which opens a log for appending, reads ranges of it back, limits its
 * permissions and refuses what is not a regular file. Errors carry a kind and, for system
 * failures, the errno value.
 */
#include "core/sys/append.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "tests/support/daemon.h"

namespace {

using Kind = sys::ReadError::Kind;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type bits and keeps the permissions.
  return st.st_mode & 07777;
}

TEST(AppendFile, AppendsAndReadsRangesBack) {
  qmtest::TempDir dir;
  std::string path = dir.write("log", "one\n");
  {
    auto log = sys::AppendFile::open(path, 0644);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(log->metadata().st_size, 4);
    ASSERT_TRUE(log->append("two\n").ok());
    EXPECT_EQ(*log->read_at(2, 4), "e\ntw");
    // A range that runs past the end gives the bytes that are there: 2 of the 8 from offset 6.
    EXPECT_EQ(*log->read_at(6, 100), "o\n");
  }
  EXPECT_EQ(qmtest::read_file(path), "one\ntwo\n");
}

// A new log gets the mode it is given; an existing one is narrowed to it and never widened.
TEST(AppendFile, ModeIsNeverWiderThanAsked) {
  qmtest::TempDir dir;
  ::umask(022);
  struct Case { std::string name; std::optional<mode_t> existing; mode_t asked; mode_t expected; };
  // An existing file keeps only the bits present in both modes: 0664 opened with 0640 ends as
  // 0640.
  const Case cases[] = {
      {"new-private", std::nullopt, 0600, 0600},
      {"new-shared", std::nullopt, 0644, 0644},
      {"narrowed", 0644, 0600, 0600},
      {"kept-narrow", 0600, 0644, 0600},
      {"group", 0664, 0640, 0640},
  };
  for (const auto& c : cases) {
    std::string path = dir / c.name;
    if (c.existing) {
      dir.write(c.name, "");
      // Set explicitly, because a file created under umask 022 could not have 0664.
      ASSERT_EQ(::chmod(path.c_str(), *c.existing), 0);
    }
    ASSERT_TRUE(sys::AppendFile::open(path, c.asked).ok()) << c.name;
    EXPECT_EQ(mode_of(path), c.expected) << c.name;
  }
}

TEST(AppendFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  qmtest::TempDir dir;
  // Nothing holds the other end of this FIFO, so an open that waits for one would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  dir.mkdir("folder");
  struct Case { std::string path; Kind kind; int code; };
  // NotRegular has code 0, as no system call failed; the folder is refused by the system itself
  // with EISDIR.
  const Case cases[] = {
      {dir / "fifo", Kind::NotRegular, 0},
      {"/dev/zero", Kind::NotRegular, 0},
      {dir / "folder", Kind::System, EISDIR},
      {dir / "missing/log", Kind::System, ENOENT},
  };
  for (const auto& c : cases) {
    auto got = sys::AppendFile::open(c.path, 0644);
    ASSERT_FALSE(got.ok()) << c.path;
    EXPECT_EQ(got.error().kind, c.kind) << c.path;
    EXPECT_EQ(got.error().code, c.code) << c.path;
  }
}

}  // namespace
