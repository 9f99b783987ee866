/*
 * Follows a configuration edit to disk: the lock is taken, the target is replaced as a whole, the
 * configuration is loaded again, and the change is recorded in the history or undone. The tests
 * use real files, locks and threads in temporary folders and read the outcome back from the file
 * system. The history is read from the .history folder beside the main file, also when the edited
 * file is a pack in a subfolder.
 */
#include "daemon/config/write.h"

#include <filesystem>
#include <thread>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/sys/lock.h"
#include "daemon/history/entry.h"
#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace {

namespace fs = std::filesystem;
using qmtest::read_file;
using qmtest::TempDir;

// Turns each entry into "source file: summary", keeping the order of read_entries, so one
// comparison covers content, count and order.
std::vector<std::string> summaries(const TempDir& dir) {
  std::vector<std::string> out;
  // The entries are copied into a vector that the loop keeps alive. Looping over value() directly
  // could refer into the temporary result, which may be gone before the first pass.
  for (const history::Entry& e : std::vector<history::Entry>(history::read_entries(dir / ".history").value()))
    out.push_back(e.source + " " + e.file + ": " + e.summary);
  return out;
}

// Just the part after the last dot goes, so pack.v2.yml keeps its ".v2". A dot that starts the
// name does not count as an extension, so .hidden stays whole.
TEST(SiblingWithExtension, ReplacesTheLastExtension) {
  struct Case { std::string target; std::string sibling; };
  const Case cases[] = {
      {"/a/quillmar.yml", "/a/quillmar.yml.qm-tmp"},
      {"packs/work.yaml", "packs/work.yml.qm-tmp"},
      {"/a/pack.v2.yml", "/a/pack.v2.yml.qm-tmp"},
      {"/a/noext", "/a/noext.yml.qm-tmp"},
      {"/a/.hidden", "/a/.hidden.yml.qm-tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit::sibling_with_extension(c.target, "yml.qm-tmp"), c.sibling);
}

TEST(WriteAtomic, ReplacesTheFileBehindALinkAndKeepsItsMode) {
  TempDir dir;
  std::string real = dir.write("real/quillmar.yml", "old\n");
  ::chmod(real.c_str(), 0600);
  fs::create_symlink(real, dir / "quillmar.yml");

  // A rename onto the path as given would replace the link with a plain file, so the write has to
  // go to the file the link points to.
  ASSERT_TRUE(edit::write_atomic(dir / "quillmar.yml", "new\n").ok());
  EXPECT_TRUE(fs::is_symlink(dir / "quillmar.yml"));
  EXPECT_EQ(read_file(real), "new\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits. A replacement
  // file made with default permissions would show up here.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // No temporary is left beside the file or the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
  // The two entries are the link and the folder real.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(WriteAtomic, FailureNamesTheTarget) {
  TempDir dir;
  // The folder is missing, so no temporary can be made beside the target either, yet the message
  // has to name the target.
  std::string target = dir / "missing/quillmar.yml";
  auto got = edit::write_atomic(target, "x\n");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), target + ": No such file or directory");
}

// The worker's writes never wait on a command, but the daemon's own watcher takes the lock for a
// moment after each of its writes: a second menu switch right after the first must not be told
// that another command is changing the configuration.
TEST(TryLockConfig, WaitsOutTheProcesssOwnBriefHoldButNotACommand) {
  TempDir dir;
  std::string config = dir.write("quillmar.yml", "chords: []\n");

  {
    auto brief = edit::lock_config_briefly(config);
    ASSERT_TRUE(brief->lock->ok()) << brief->lock->error();
    bool writer_waited = false;
    // The thread lets go only after it has seen a writer waiting. Releasing earlier could free the
    // lock before the try below starts, and the test would pass without any wait.
    std::thread release([&] {
      writer_waited = qmtest::wait_until([] { return edit::writers_waiting_for_brief_locks() > 0; });
      brief.reset();
    });
    auto after_brief = edit::try_lock_config(config);
    // The join comes before writer_waited is read, because the other thread writes that plain
    // bool.
    release.join();
    EXPECT_TRUE(writer_waited);
    EXPECT_TRUE(after_brief.ok()) << after_brief.error();
  }

  // A command's hold (any other holder of the lock) is refused at once.
  auto command = sys::FileLock::acquire(config);
  ASSERT_TRUE(command.ok());
  // This hold was taken directly and not through lock_config_briefly, so the try does not wait for
  // it.
  auto refused = edit::try_lock_config(config);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), edit::CONFIG_BUSY);
}

// Members are initialised in the order they are declared, so dir has to stay above the two paths
// that write into it. The main file includes the pack, which makes a bad pack fail the load of the
// whole configuration.
class CommitWrite : public ::testing::Test {
 protected:
  TempDir dir;
  std::string main_path = dir.write("quillmar.yml",
                                    "include:\n"
                                    "  - packs/work.yml\n"
                                    "chords:\n"
                                    "  - keys: ab\n"
                                    "    text: x\n");
  std::string pack_path = dir.write("packs/work.yml", "chords:\n  - keys: cd\n    text: y\n");
};

TEST_F(CommitWrite, RecordsHandEditsThenTheChange) {
  std::string old_pack = read_file(pack_path);
  std::string new_pack = old_pack + "  - keys: ef\n    text: z\n";
  auto got = edit::commit_write(*edit::lock_config(main_path), main_path, pack_path, old_pack, new_pack, "cli", "add chord ef");
  ASSERT_TRUE(got.ok()) << got.error();
  // Three chords: ab from the main file, and cd and ef from the pack, so the returned
  // configuration already holds the change.
  EXPECT_EQ(got->config->order.size(), 3u);
  EXPECT_EQ(read_file(pack_path), new_pack);
  // Nothing was recorded before, so both files get a baseline first, even the main file that this
  // commit does not touch.
  EXPECT_EQ(summaries(dir), (std::vector<std::string>{
                                "hand-edit quillmar.yml: baseline (first snapshot)",
                                "hand-edit packs/work.yml: baseline (first snapshot)",
                                "cli packs/work.yml: add chord ef",
                            }));
}

TEST_F(CommitWrite, ConfigurationThatWouldNotLoadIsRolledBack) {
  std::string old_pack = read_file(pack_path);
  // the same keys twice in one file do not load
  std::string new_pack = old_pack + "  - keys: cd\n    text: z\n";
  auto got = edit::commit_write(*edit::lock_config(main_path), main_path, pack_path, old_pack, new_pack, "cli", "add chord cd");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "not changed (the config would not load, file left as it was): " + pack_path +
                             ": duplicate keys 'cd'");
  EXPECT_EQ(read_file(pack_path), old_pack);
  // The baselines stay after the rollback; only the cli entry is absent.
  EXPECT_EQ(summaries(dir), (std::vector<std::string>{
                                "hand-edit quillmar.yml: baseline (first snapshot)",
                                "hand-edit packs/work.yml: baseline (first snapshot)",
                            }));
}

TEST_F(CommitWrite, NewFileThatWouldNotLoadIsMovedAside) {
  // a configuration created by the command whose text does not load
  std::string fresh = dir / "fresh.yaml";
  const std::string text = "chords:\n  - keys: a\n    text: 1\n  - keys: a\n    text: 2\n";
  // The nullopt in place of an old text says the file did not exist, so there is no earlier
  // content to put back.
  auto got = edit::commit_write(*edit::lock_config(fresh), fresh, fresh, std::nullopt, text, "cli", "new");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "not changed (the config would not load, file left as it was): " + fresh +
                             ": duplicate keys 'a'");
  EXPECT_FALSE(fs::exists(fresh));
  // The rejected text is kept under a new name whose ending replaces .yaml, so fresh.yaml becomes
  // fresh.yml.rejected.
  EXPECT_EQ(read_file(dir / "fresh.yml.rejected"), text);
}

TEST_F(CommitWrite, WriteFailureChangesNothing) {
  std::string target = dir / "gone/pack.yml";
  auto got = edit::commit_write(*edit::lock_config(main_path), main_path, target, std::string("a"), "b", "cli", "x");
  ASSERT_FALSE(got.ok());
  // The message is the bare system error, without the "not changed" opening that a failed load
  // gets.
  EXPECT_EQ(got.error(), target + ": No such file or directory");
}

}  // namespace
