// The Doctor reads the single-instance lock without taking it for good or writing the pid file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "daemon/doctor/instance_probe.h"
#include "tests/support/daemon.h"

namespace {

using namespace doctor;

TEST(InstanceProbe, MissingOrFreeLockIsFreeAndNothingIsWritten) {
  qmtest::TempDir dir;
  std::string pid_file = dir / "state/daemon.pid";
  EXPECT_TRUE(std::holds_alternative<instance_state::Free>(probe_instance(pid_file)));
  // Opening the lock for reading must not create the folder or the pid file.
  EXPECT_FALSE(std::filesystem::exists(dir / "state"));

  dir.write("state/daemon.pid", "123");
  EXPECT_TRUE(std::holds_alternative<instance_state::Free>(probe_instance(pid_file)));
  EXPECT_EQ(qmtest::read_file(pid_file), "123");
  // The probe let go: another taker gets the lock.
  int fd = ::open(pid_file.c_str(), O_RDONLY | O_CLOEXEC);
  // A flock belongs to the open file and not to the process, so a lock left behind by the probe
  // would refuse this second open even within one process.
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST(InstanceProbe, HeldLockGivesThePidWhenItReads) {
  qmtest::TempDir dir;
  struct Case {
    const char* text;
    std::optional<std::int32_t> pid;
  };
  // A trailing newline is accepted. Text that is no number still reports another holder, just
  // without a pid, because the lock decides and not the content.
  const Case cases[] = {{"4242\n", 4242}, {"", std::nullopt}, {"abc", std::nullopt}};
  for (const Case& c : cases) {
    std::string pid_file = dir.write("daemon.pid", c.text);
    int holder = ::open(pid_file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // Probed while holder still has the lock, since closing the descriptor gives it up.
    InstanceState state = probe_instance(pid_file);
    ::close(holder);
    ASSERT_TRUE(std::holds_alternative<instance_state::Other>(state)) << c.text;
    EXPECT_EQ(std::get<instance_state::Other>(state).pid, c.pid) << c.text;
  }
}

TEST(InstanceProbe, ALinkInPlaceOfThePidFileIsAnError) {
  qmtest::TempDir dir;
  // The link points to nothing. Following it would end in "No such file or directory", so the
  // message below shows that the link itself is refused.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link.pid");
  InstanceState state = probe_instance(dir / "link.pid");
  ASSERT_TRUE(std::holds_alternative<instance_state::Error>(state));
  EXPECT_EQ(std::get<instance_state::Error>(state).text, dir / "link.pid" + ": Too many levels of symbolic links");
}

}  // namespace
