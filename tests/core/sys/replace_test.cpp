#include "core/sys/replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>
#include <string>
#include <thread>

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

// A writer replaces a file only while it holds what the writer read: a change someone else made
// since (written in place, renamed over, created or removed) stays, and nothing is left behind.
TEST(ReplaceUnchanged, ReplacesOnlyWhatWasRead) {
  struct Case {
    std::string name;
    std::optional<std::string> on_disk;   // the file when the writer replaces it (none: absent)
    bool renamed_over;                    // put there as a new file renamed over the old one
    std::optional<std::string> expected;  // what the writer read
    bool replaced;
  };
  const Case cases[] = {
      {"unchanged", "old\n", false, "old\n", true},
      {"line appended in place", "old\nhand\n", false, "old\n", false},
      {"copy renamed over", "old\nhand\n", true, "old\n", false},
      {"same bytes renamed over", "old\n", true, "old\n", true},
      {"emptied", "", false, "old\n", false},
      {"removed", std::nullopt, false, "old\n", false},
      {"still absent", std::nullopt, false, std::nullopt, true},
      {"created meanwhile", "hand\n", false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    qmtest::TempDir dir;
    const std::string path = dir / "quillmar.yml";
    if (c.on_disk && !c.renamed_over) dir.write("quillmar.yml", *c.on_disk);
    if (c.on_disk && c.renamed_over) {
      dir.write("quillmar.yml", "old\n");
      dir.write("copy", *c.on_disk);
      ASSERT_EQ(::rename((dir / "copy").c_str(), path.c_str()), 0);
    }
    std::optional<std::string_view> expected;
    if (c.expected) expected = *c.expected;
    auto got = sys::replace_unchanged(path, "new\n", expected);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.replaced) << c.name;
    std::optional<std::string> now;
    if (fs::exists(path)) now = qmtest::read_file(path);
    EXPECT_EQ(now, c.replaced ? std::optional<std::string>("new\n") : c.on_disk) << c.name;
    std::vector<std::string> left = names_in(dir.path());
    EXPECT_EQ(left, now ? std::vector<std::string>{"quillmar.yml"} : std::vector<std::string>{}) << c.name;
  }
}

TEST(ReplaceUnchanged, KeepsLinksAndPermissionBitsAndGivesErrors) {
  qmtest::TempDir dir;
  std::string real = dir.write("real.yml", "old");
  ::chmod(real.c_str(), 0640);
  ASSERT_EQ(::symlink("real.yml", (dir / "quillmar.yml").c_str()), 0);
  auto got = sys::replace_unchanged(dir / "quillmar.yml", "new", std::string_view("old"));
  ASSERT_TRUE(got.ok() && *got);
  EXPECT_TRUE(fs::is_symlink(dir / "quillmar.yml"));
  EXPECT_EQ(qmtest::read_file(real), "new");
  EXPECT_EQ(mode_of(real), 0640u);

  auto missing = sys::replace_unchanged(dir / "missing/quillmar.yml", "new", std::string_view("old"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"quillmar.yml", "real.yml"}));
}

// A writer that opened the file before it was swapped out and writes after: its text is not lost
// with the old file, the caller can still ask for it.
TEST(ReplaceUnchanged, TellsWhatWasWrittenToTheFileSwappedOut) {
  qmtest::TempDir dir;
  const std::string path = dir.write("quillmar.yml", "old\n");
  int late_writer = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(late_writer, 0);
  sys::Previous quiet;
  ASSERT_TRUE(*sys::replace_unchanged(path, "new\n", std::string_view("old\n"), &quiet));

  sys::Previous written;
  ASSERT_TRUE(*sys::replace_unchanged(path, "newer\n", std::string_view("new\n"), &written));
  // the late writer still holds the first file: its line goes there, not into the current one
  ASSERT_EQ(::write(late_writer, "hand\n", 5), 5);
  ::close(late_writer);
  EXPECT_EQ(quiet.written_since(1 << 20), std::optional<std::string>("old\nhand\n"));
  EXPECT_EQ(written.written_since(1 << 20), std::nullopt);
  EXPECT_EQ(qmtest::read_file(path), "newer\n");
}

// A writer that opened the file before the swap and is slow to write (preempted between its open
// and its write): its text is waited for while it holds the file, not read too early and lost.
TEST(ReplaceUnchanged, WaitsForAWriterStillHoldingTheFileSwappedOut) {
  qmtest::TempDir dir;
  const std::string path = dir.write("quillmar.yml", "old\n");
  int late_writer = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(late_writer, 0);
  sys::Previous previous;
  ASSERT_TRUE(*sys::replace_unchanged(path, "new\n", std::string_view("old\n"), &previous));
  std::thread writer([&] {
    for (int i = 0; i < 20; ++i) {
      std::string line = "hand " + std::to_string(i) + "\n";
      ASSERT_EQ(::write(late_writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      std::this_thread::yield();
    }
    ::close(late_writer);
  });
  std::optional<std::string> late = previous.written_since(1 << 20);
  writer.join();
  std::string expected = "old\n";
  for (int i = 0; i < 20; ++i) expected += "hand " + std::to_string(i) + "\n";
  EXPECT_EQ(late, std::optional<std::string>(expected));
}

// Temporaries of writers that were killed mid-write go at the next write; those of a writer that
// still runs, and every other name, stay.
TEST(RemoveDeadTemporaries, RemovesOnlyThoseOfWritersThatNoLongerRun) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string live = std::to_string(::getppid());

  qmtest::TempDir dir;
  const std::vector<std::string> planted = {
      "quillmar.yml", "quillmar.yml." + dead + "-0.tmp", "quillmar.yml." + dead + "-17.tmp",
      "quillmar.yml." + live + "-3.tmp", "other.yml." + dead + "-1.tmp", "quillmar.yml.tmp",
      "quillmar.yml.x-1.tmp", "notes.tmp", "quillmar.yml." + dead + "-2.tmp.bak"};
  for (const std::string& name : planted) dir.write(name, "x");

  sys::remove_dead_temporaries(dir / "quillmar.yml");
  std::vector<std::string> kept = {
      "notes.tmp", "other.yml." + dead + "-1.tmp", "quillmar.yml", "quillmar.yml." + dead + "-2.tmp.bak",
      "quillmar.yml." + live + "-3.tmp", "quillmar.yml.tmp", "quillmar.yml.x-1.tmp"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(dir.path()), kept);

  sys::remove_dead_temporaries_in(dir.path());
  std::erase(kept, "other.yml." + dead + "-1.tmp");
  EXPECT_EQ(names_in(dir.path()), kept);
}

}  // namespace
