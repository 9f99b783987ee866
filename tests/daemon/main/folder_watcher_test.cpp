#include "daemon/main/folder_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Watched : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = main_::FolderWatcher::create([this] { ++wakes; });
    ASSERT_TRUE(created.ok()) << created.error();
    watcher = std::move(*created);
    fs::create_directories(folder);
    ASSERT_TRUE(watcher->watch(folder, true).ok());
    ASSERT_TRUE(watcher->start().ok());
  }
  // Whether a wake-up follows `change`.
  bool wakes_after(const std::function<void()>& change) {
    int before = wakes.load();
    change();
    return qmtest::wait_until([&] { return wakes.load() > before; }, 5s);
  }

  qmtest::TempDir home;
  fs::path folder = fs::path(home.path()) / "cfg";
  std::atomic<int> wakes{0};
  std::unique_ptr<main_::FolderWatcher> watcher;
};

TEST_F(Watched, ChangesBelowTheFolderWakeItUpAlsoInFoldersCreatedLater) {
  EXPECT_TRUE(wakes_after([&] { home.write("cfg/quillmar.yml", "chords: []\n"); }));
  EXPECT_TRUE(wakes_after([&] { home.mkdir("cfg/packs"); }));
  EXPECT_TRUE(wakes_after([&] { home.write("cfg/packs/work.yml", "chords: []\n"); }));
  EXPECT_TRUE(wakes_after([&] { fs::remove(folder / "packs/work.yml"); }));
}

TEST_F(Watched, AFolderRemovedAndCreatedAgainIsWatchedAgain) {
  EXPECT_TRUE(wakes_after([&] { fs::remove_all(folder); }));
  EXPECT_TRUE(wakes_after([&] { fs::create_directories(folder); }));
  EXPECT_TRUE(wakes_after([&] { home.write("cfg/quillmar.yml", "chords: []\n"); }));
}

TEST_F(Watched, TheParentsOtherEntriesAndTheHistoryStoreStayQuiet) {
  EXPECT_TRUE(wakes_after([&] { home.mkdir("cfg/.history"); }));
  int before = wakes.load();
  home.write("unrelated.txt", "x");
  home.write("cfg/.history/history.ndjson", "{}\n");
  EXPECT_FALSE(qmtest::wait_until([&] { return wakes.load() != before; }, 300ms)) << wakes.load() - before << " wakes";
}

// A configuration that includes a file of another folder has that folder watched too: a pack's
// folder below the configuration folder, or the folder above it. One folder then serves as a
// watched folder and as the parent of another one; its own files must still wake the watcher.
TEST_F(Watched, AFolderThatIsAlsoAnotherWatchedFoldersParentStillWakesForItsOwnFiles) {
  struct Row {
    fs::path extra;  // the further folder watched
    const char* included;  // a file in it, under home
    const char* label;
  };
  const Row rows[] = {{folder / "packs", "cfg/packs/work.yml", "a pack folder below"},
                      {home.path(), "shared.yml", "the folder above"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    fs::create_directories(row.extra);
    ASSERT_TRUE(watcher->watch(row.extra, false).ok());
    EXPECT_TRUE(wakes_after([&] { home.write("cfg/quillmar.yml", std::string("chords: [] # ") + row.label + "\n"); }));
    EXPECT_TRUE(wakes_after([&] {
      home.write("cfg/quillmar.yml.tmp", "chords: []\n");
      fs::rename(folder / "quillmar.yml.tmp", folder / "quillmar.yml");  // an editor's atomic save
    }));
    EXPECT_TRUE(wakes_after([&] { home.write("cfg/secrets.qmv", row.label); }));
    EXPECT_TRUE(wakes_after([&] { home.write(row.included, row.label); }));
  }
}

TEST(FolderWatcher, AFolderThatCannotBeWatchedIsAnError) {
  qmtest::TempDir home;
  auto watcher = main_::FolderWatcher::create([] {});
  ASSERT_TRUE(watcher.ok());
  auto watched = (*watcher)->watch(fs::path(home.path()) / "missing", true);
  ASSERT_FALSE(watched.ok());
  EXPECT_EQ(watched.error(), home / "missing: No such file or directory");
}

}  // namespace
