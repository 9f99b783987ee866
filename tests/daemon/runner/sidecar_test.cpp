// Finding the sidecar and asking its version.
#include "daemon/runner/sidecar.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/daemon.h"

namespace {

using qmtest::TempDir;

constexpr const char* STUB = QM_BINARY_DIR "/qm-ulk-stub";

// Sets PATH for one test and puts the old value back.
class PathVar {
 public:
  explicit PathVar(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathVar() {
    if (old_) ::setenv("PATH", old_->c_str(), 1);
    else ::unsetenv("PATH");
  }

 private:
  std::optional<std::string> old_;
};

TEST(FindSidecar, BesideTheExecutableThenAbsolutePathEntriesInOrder) {
  TempDir dir;
  std::string exe = dir.mkdir("exe"), a = dir.mkdir("a"), b = dir.mkdir("b"), empty = dir.mkdir("empty");
  std::string plain = dir.mkdir("plain"), folder = dir.mkdir("folder"), rel = dir.mkdir("rel");
  for (const std::string& d : {exe, a, b, rel}) ASSERT_EQ(::symlink(STUB, (d + "/ulk").c_str()), 0);
  dir.write("plain/ulk", "#!/bin/sh\n");  // not executable
  dir.mkdir("folder/ulk");                // not a file
  struct Case {
    std::optional<std::string> exe_dir;
    std::optional<std::string> path;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {exe, a + ":" + b, exe + "/ulk"},
      {empty, a + ":" + b, a + "/ulk"},
      {std::nullopt, empty + ":" + b + ":" + a, b + "/ulk"},
      {std::nullopt, plain + ":" + folder + ":" + b, b + "/ulk"},
      {std::nullopt, plain + ":" + folder, std::nullopt},
      {empty, std::nullopt, std::nullopt},
      {empty, "", std::nullopt},
      // a trailing slash on an entry
      {std::nullopt, a + "/", a + "/ulk"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::find_sidecar_in(c.exe_dir, c.path), c.found) << c.path.value_or("<unset>");
  }

  // Relative entries (and the empty entry, which means the current folder) never count.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(runner::find_sidecar_in(std::nullopt, "rel:./rel"), std::nullopt);
  ASSERT_EQ(::chdir(rel.c_str()), 0);
  EXPECT_EQ(runner::find_sidecar_in(std::nullopt, ":" + empty), std::nullopt);
  EXPECT_EQ(runner::find_sidecar_in(std::nullopt, ":" + a), a + "/ulk");
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST(SidecarVersion, ThePathAndTheTrimmedVersionOrTheError) {
  TempDir dir;
  std::string bin = dir.mkdir("bin");
  {
    PathVar path("/nonexistent");
    auto missing = runner::sidecar_version();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "ulk not found (bundle or PATH)");
  }
  ASSERT_EQ(::symlink(STUB, (bin + "/ulk").c_str()), 0);
  PathVar path(bin);
  auto found = runner::sidecar_version();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->path, bin + "/ulk");
  EXPECT_EQ(found->version, "ulk-stub 1.0");
}

// A sidecar that prints its version and fails still gives the version; one that never ends is
// given up on after two seconds with what it printed.
TEST(SidecarVersion, ExitStatusIgnoredAndTheWaitBounded) {
  TempDir dir;
  std::string bin = dir.mkdir("bin");
  dir.write("bin/ulk", std::string("#!/bin/sh\n") + STUB + " \"$@\" exit 3\n");
  ASSERT_EQ(::chmod((bin + "/ulk").c_str(), 0755), 0);
  PathVar path(bin);
  auto failing = runner::sidecar_version();
  ASSERT_TRUE(failing) << failing.error();
  EXPECT_EQ(failing->version, "ulk-stub 1.0");

  dir.write("bin/ulk", std::string("#!/bin/sh\n") + STUB + " \"$@\" sleep 20000\n");
  auto started = std::chrono::steady_clock::now();
  auto hanging = runner::sidecar_version();
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(hanging) << hanging.error();
  EXPECT_EQ(hanging->version, "ulk-stub 1.0");
  EXPECT_LT(took, std::chrono::seconds(10));

  // Stopped before it printed anything: it did not answer, which is an error naming it.
  dir.write("bin/ulk", std::string("#!/bin/sh\n") + STUB + " sleep 20000 \"$@\"\n");
  auto silent = runner::sidecar_version();
  ASSERT_FALSE(silent) << silent->path << " (" << silent->version << ")";
  EXPECT_EQ(silent.error(), bin + "/ulk did not answer --version within 2 s");
}

}  // namespace
