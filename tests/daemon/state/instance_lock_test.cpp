/*
 * Exercises the pid file that keeps the daemon to one instance, from parsing its text to the three
 * outcomes of taking the lock. The lock belongs to the open descriptor and not to the file's
 * existence, so a leftover file does not block a start, and closing the descriptor frees it.
 */
#include "daemon/state/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/daemon.h"

namespace {

TEST(InstanceLock, PidTextReadsAsASigned32BitNumber) {
  struct Row {
    const char* text;
    std::optional<int> pid;
  };
  // Space around the number is dropped but not space inside it, and 2147483648 is one past the
  // largest signed 32-bit value.
  const Row rows[] = {{"1234", 1234}, {" 42\n", 42}, {"+7", 7}, {"-3", -3}, {"", std::nullopt},
                      {"12a", std::nullopt}, {"abc", std::nullopt}, {"+", std::nullopt},
                      {"2147483648", std::nullopt}, {"1 2", std::nullopt}};
  for (const Row& row : rows) EXPECT_EQ(state::parse_pid(row.text), row.pid) << row.text;
}

TEST(InstanceLock, AcquiredWritesOurPidAndASecondTryIsBusy) {
  qmtest::TempDir home;
  std::string path = home / "Library/Application Support/quillmar/daemon.pid";
  // Longer than a pid, so the exact comparison below fails unless the old content is cut off.
  home.write("Library/Application Support/quillmar/daemon.pid", "99999 left by a crashed daemon");
  ::umask(022);
  auto first = state::lock_single_instance(path);
  ASSERT_TRUE(std::holds_alternative<state::Acquired>(first));
  EXPECT_EQ(qmtest::read_file(path), std::to_string(::getpid()));

  // Busy even within one process, where POSIX record locks would not conflict.
  auto second = state::lock_single_instance(path);
  ASSERT_TRUE(std::holds_alternative<state::Busy>(second));
  EXPECT_EQ(std::get<state::Busy>(second).pid, ::getpid());

  ::close(std::get<state::Acquired>(first).fd);  // the process ending releases it the same way
  EXPECT_TRUE(std::holds_alternative<state::Acquired>(state::lock_single_instance(path)));
}

TEST(InstanceLock, FreshFolderAndFileArePrivate) {
  qmtest::TempDir home;
  std::string path = home / "Library/Application Support/quillmar/daemon.pid";
  ::umask(022);
  ASSERT_TRUE(std::holds_alternative<state::Acquired>(state::lock_single_instance(path)));
  // Under umask 022 default modes would give 0644 and 0755, so 0600 and 0700 show that the modes
  // are requested explicitly, including for the topmost folder created.
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((home / "Library").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(InstanceLock, AFileThatCannotBeOpenedIsAFailureWithItsText) {
  qmtest::TempDir home;
  home.write("Library", "a file where the folder should be");
  std::string path = home / "Library/Application Support/quillmar/daemon.pid";
  auto outcome = state::lock_single_instance(path);
  ASSERT_TRUE(std::holds_alternative<state::LockFailed>(outcome));
  EXPECT_EQ(std::get<state::LockFailed>(outcome).text, path + ": Not a directory");
}

}  // namespace
