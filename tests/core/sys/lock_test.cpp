#include "core/sys/lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/sys/file.h"
#include "core/sys/replace.h"
#include "tests/support/daemon.h"

namespace {

TEST(FileLock, LockFileSitsBesideTheFileALinkLeadsTo) {
  qmtest::TempDir dir;
  std::string real = dir.write("real/quillmar.yml", "");
  ASSERT_EQ(::symlink(real.c_str(), (dir / "quillmar.yml").c_str()), 0);
  EXPECT_EQ(sys::lock_path(dir / "quillmar.yml"), real + ".lock");
  EXPECT_EQ(sys::lock_path(dir / "secrets.qmv"), dir / "secrets.qmv.lock");
}

// Processes that each read, change and replace one file under its lock lose no change; without the
// lock two of them read the same count and one increment disappears.
TEST(FileLock, SerialisesReadChangeWriteAcrossProcesses) {
  qmtest::TempDir dir;
  std::string counter = dir.write("counter", "0");
  constexpr int kProcesses = 8;
  constexpr int kRounds = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int r = 0; r < kRounds; ++r) {
        auto lock = sys::FileLock::acquire(counter);
        if (!lock) ::_exit(2);
        auto text = sys::read_file(counter, 64);
        if (!text) ::_exit(3);
        if (!sys::replace_file(counter, std::to_string(std::stoi(*text) + 1))) ::_exit(4);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(qmtest::read_file(counter), std::to_string(kProcesses * kRounds));
}

TEST(FileLock, FailsWithTheErrnoWhenTheLockFileCannotBeMade) {
  qmtest::TempDir dir;
  auto got = sys::FileLock::acquire(dir / "missing/quillmar.yml");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), ENOENT);
  auto tried = sys::FileLock::try_acquire(dir / "missing/quillmar.yml");
  ASSERT_FALSE(tried.ok());
  EXPECT_EQ(tried.error(), ENOENT);
}

// Each take of the lock is a holder of its own, in one process as across processes.
TEST(FileLock, TryingNeverWaitsForAnotherHolder) {
  qmtest::TempDir dir;
  std::string file = dir.write("quillmar.yml", "");
  {
    auto held = sys::FileLock::acquire(file);
    ASSERT_TRUE(held.ok());
    auto tried = sys::FileLock::try_acquire(file);
    ASSERT_FALSE(tried.ok());
    EXPECT_EQ(tried.error(), EWOULDBLOCK);
  }
  auto tried = sys::FileLock::try_acquire(file);
  ASSERT_TRUE(tried.ok());
  EXPECT_EQ(sys::FileLock::try_acquire(file).error(), EWOULDBLOCK);
}

}  // namespace
