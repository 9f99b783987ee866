/*
 * Checks reading of regular files, both in one call through sys::read_file and through
 * sys::RegularFile, which is opened once and can then be read again. A read takes a cap in bytes
 * and refuses a larger file instead of cutting it; only read_prefix cuts. Errors carry a kind, and
 * for system failures an errno code, which read_error_text turns into words. Several tests change
 * the file between open and read, so they depend on the open coming first.
 */
#include "core/sys/file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/daemon.h"

namespace {

using Kind = sys::ReadError::Kind;

TEST(ReadFile, GivesBytesOrRefusesWithoutBlocking) {
  qmtest::TempDir dir;
  dir.write("small", "chords:\n");
  dir.write("empty", "");
  // The cap used below is 16 and is inclusive: 16 bytes are read, 17 are refused.
  dir.write("at-cap", std::string(16, 'x'));
  dir.write("over-cap", std::string(17, 'x'));
  dir.mkdir("folder");
  // Nobody ever writes to this fifo, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("small", (dir / "link").c_str()), 0);

  // An empty `text` marks a case that must succeed; `kind` and `code` are then placeholders and
  // are not compared.
  struct Case { std::string path; bool no_follow; std::string bytes; Kind kind; int code; std::string text; };
  // The link appears twice, followed in one case and refused with ELOOP under no_follow. The last
  // path has its length given because it holds a zero byte: handed to the system as a C string it
  // would end early and name the file "a".
  const Case cases[] = {
      {dir / "small", false, "chords:\n", Kind::System, 0, ""},
      {dir / "empty", false, "", Kind::System, 0, ""},
      {dir / "at-cap", false, std::string(16, 'x'), Kind::System, 0, ""},
      {dir / "link", false, "chords:\n", Kind::System, 0, ""},
      {dir / "over-cap", false, "", Kind::TooLarge, 0, "larger than 16 bytes"},
      {dir / "missing", false, "", Kind::System, ENOENT, "No such file or directory"},
      {dir / "folder", false, "", Kind::System, EISDIR, "Is a directory"},
      {dir / "fifo", false, "", Kind::NotRegular, 0, "not a regular file"},
      {"/dev/zero", false, "", Kind::NotRegular, 0, "not a regular file"},
      {dir / "link", true, "", Kind::System, ELOOP, "Too many levels of symbolic links"},
      {std::string("a\0b", 3), false, "", Kind::System, EINVAL, "Invalid argument"},
  };
  for (const auto& c : cases) {
    auto got = sys::read_file(c.path, 16, {.no_follow = c.no_follow});
    if (c.text.empty()) {
      ASSERT_TRUE(got.ok()) << c.path << ": " << sys::read_error_text(got.error());
      EXPECT_EQ(*got, c.bytes) << c.path;
      continue;
    }
    ASSERT_FALSE(got.ok()) << c.path;
    EXPECT_EQ(got.error().kind, c.kind) << c.path;
    EXPECT_EQ(got.error().code, c.code) << c.path;
    EXPECT_EQ(sys::read_error_text(got.error()), c.text) << c.path;
  }
}

TEST(ReadFile, CapInMebibytesIsWordedSo) {
  // 4u << 20 is 4194304 bytes, an exact number of mebibytes; the 16-byte cap above is worded in
  // bytes.
  EXPECT_EQ(sys::read_error_text({Kind::TooLarge, 0, 4u << 20}), "larger than 4 MiB");
  EXPECT_EQ(sys::read_error_text({Kind::TooLarge, 0, 1u << 20}), "larger than 1 MiB");
}

TEST(ReadFile, OpenFileGivesMetadataAndRereadsFromStart) {
  qmtest::TempDir dir;
  dir.write("f", "abc");
  auto file = sys::RegularFile::open(dir / "f");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->metadata().st_size, 3);
  EXPECT_EQ(*file->read(3), "abc");
  // The same bytes again: a read starts at the beginning of the file, not where the previous one
  // stopped.
  EXPECT_EQ(*file->read(3), "abc");
  // Three bytes against a cap of 2 is an error here, while read_prefix(2) on the same file gives
  // the first two.
  EXPECT_EQ(file->read(2).error().kind, Kind::TooLarge);
  EXPECT_EQ(*file->read_prefix(2), "ab");
  EXPECT_EQ(*file->read_prefix(10), "abc");
}

// The read goes by what the file holds when it is read, not by the size seen at the open: a file
// written to in between gives its new bytes, however far past the old size, and never the bytes
// it lost.
TEST(ReadFile, OpenFileReadsWhatItHoldsAtTheRead) {
  // `cut_to` below 0: the file is not cut; `bytes` empty with `too_large`: the read refuses.
  struct Case { std::string name; std::string at_open; std::string appended; off_t cut_to; std::size_t cap; std::string bytes; bool too_large; };
  // 200000 bytes is well over 64 KiB (65536), so growing or shrinking by this much cannot be
  // hidden by a small difference in buffer size.
  const std::string big(200000, 'x');
  const Case cases[] = {
      {"unchanged", "abc", "", -1, 1000000, "abc", false},
      {"grew a little", "abc", "de", -1, 1000000, "abcde", false},
      {"grew past 64 KiB", "abc", big, -1, 1000000, "abc" + big, false},
      {"shrank", big, "", 5, 1000000, big.substr(0, 5), false},
      {"emptied", big, "", 0, 1000000, "", false},
      {"grew past the cap", "abc", big, -1, 1000, "", true},
  };
  for (const auto& c : cases) {
    qmtest::TempDir dir;
    dir.write("f", c.at_open);
    auto file = sys::RegularFile::open(dir / "f");
    ASSERT_TRUE(file.ok()) << c.name;
    if (!c.appended.empty()) {
      // A second descriptor on the same file stands for another writer; the appended bytes reach
      // the file that is already open because both refer to one inode.
      int fd = ::open((dir / "f").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(fd, 0) << c.name;
      ASSERT_EQ(::write(fd, c.appended.data(), c.appended.size()), static_cast<ssize_t>(c.appended.size())) << c.name;
      ::close(fd);
    }
    if (c.cut_to >= 0) {
      ASSERT_EQ(::truncate((dir / "f").c_str(), c.cut_to), 0) << c.name;
    }
    auto got = file->read(c.cap);
    if (c.too_large) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().kind, Kind::TooLarge) << c.name;
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.name;
    EXPECT_EQ(got->size(), c.bytes.size()) << c.name;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of some 200000 bytes;
    // the size check above gives the useful numbers.
    EXPECT_TRUE(*got == c.bytes) << c.name;
  }
}

TEST(ReadFile, DescriptorIsCloseOnExec) {
  qmtest::TempDir dir;
  dir.write("f", "abc");
  // The lowest free descriptor is the one the open takes.
  int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  auto file = sys::RegularFile::open(dir / "f");
  ASSERT_TRUE(file.ok());
  // Asks about the probed number, since RegularFile's own descriptor is not used here. Had the
  // open taken another number, this one would be closed and fcntl would give -1, which the next
  // assertion catches.
  int flags = ::fcntl(probe, F_GETFD);
  ASSERT_GE(flags, 0);
  EXPECT_TRUE(flags & FD_CLOEXEC);
}

}  // namespace
