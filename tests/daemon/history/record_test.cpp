/*
 * Covers recording a change end to end: the versions before and after go into the store as
 * snapshots, an entry is added to the log, and old snapshots are removed when the store exceeds
 * its cap. All state lives on disk, so successive calls on one temporary folder build up one
 * history even though a new History value is made for them. The tests compare the object files
 * that remain with the log, which keeps its entries even when their snapshots are gone.
 */
#include "daemon/history/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "tests/daemon/history/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using history_test::TempDir;

// No folder can grow past this size, so nothing is thinned.
constexpr std::uint64_t no_cap = UINT64_MAX;

// The cap is passed per call, so a test can fill a store freely and then tighten the cap for the
// last step.
history::History store_in(const TempDir& dir, std::uint64_t cap) {
  return history::History{dir / ".history", dir.path, cap};
}

// The contents of every object file left in the store.
std::set<std::string> objects(const TempDir& dir) {
  // The set holds contents instead of hashes, which keeps the expectations readable. Leftover .tmp
  // files are listed too.
  std::set<std::string> out;
  for (const auto& f : fs::directory_iterator(dir / ".history/objects")) {
    out.insert(dir.read((".history/objects" / f.path().filename()).string()));
  }
  return out;
}

TEST(HistoryRecord, VaultIsRefused) {
  struct Case {
    const char* path;
    bool vault;
  };
  // The match goes by the file extension and is case-sensitive. A leading dot alone does not start
  // an extension, so .qmv is an ordinary name, while ..qmv has the extension .qmv.
  const Case cases[] = {
      {"secrets.qmv", true},     {"packs/backup.qmv", true}, {"/other/place/x.qmv", true},
      {"..qmv", true},           {".qmv", false},            {"secrets.QMV", false},
      {"secrets.qmv.bak", false}, {"quillmar.yml", false},   {"qmv", false},
      {"a/..", false},
  };
  for (const Case& c : cases) EXPECT_EQ(history::is_vault_path(c.path), c.vault) << c.path;

  TempDir dir;
  auto r = history::record_change(store_in(dir, no_cap), dir / "packs/backup.qmv", std::nullopt, "secret", "cli",
                                  "set x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the vault is never snapshotted");
  // The refusal comes before anything is written; not even the store folder is created.
  EXPECT_FALSE(fs::exists(dir / ".history"));
}

TEST(HistoryRecord, StoresBothVersionsAndAppends) {
  TempDir dir;
  dir.write("packs/work.yml", "new\n");
  const history::History h = store_in(dir, no_cap);

  // A before of nullopt means that the file did not exist, which is recorded as an empty
  // before_hash.
  auto created = history::record_change(h, dir / "packs/work.yml", std::nullopt, "new\n", "cli", "new pack work");
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created->id, 1u);
  EXPECT_EQ(created->file, "packs/work.yml");
  EXPECT_EQ(created->source, "cli");
  EXPECT_EQ(created->summary, "new pack work");
  EXPECT_EQ(created->before_hash, "");
  EXPECT_EQ(created->after_hash, history::sha256_hex("new\n"));

  // An empty string, unlike nullopt, is the version of an existing empty file and gets its own
  // hash and snapshot. It also differs from the "new\n" recorded last, so the versions are taken
  // as given and not checked against the previous entry.
  auto emptied = history::record_change(h, dir / "packs/work.yml", "", "x\n", "app", "switch");
  ASSERT_TRUE(emptied.ok()) << emptied.error();
  EXPECT_EQ(emptied->id, 2u);
  EXPECT_EQ(emptied->before_hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(objects(dir), (std::set<std::string>{"new\n", "", "x\n"}));
  EXPECT_EQ(history::read_entries(h.root).value(), (std::vector<history::Entry>{*created, *emptied}));
}

// A version may go only if hand edits alone refer to it and it is not the newest of its file. In
// the first case b-version1 came from a hand edit but stays, because the later cli change starts
// from it. With a cap of 39, four versions make 40 bytes; dropping a-version1 leaves 30, and
// thinning stops there.
TEST(HistoryRecord, ThinningGivesUpOnlyHandEditVersionsOldestFirst) {
  struct Step {
    const char* file;
    std::optional<const char*> before;
    const char* after;
    const char* source;
    std::uint64_t cap;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::set<std::string> kept;
  };
  // Every version is 10 bytes, so the folder's size is 10 per object.
  const Case cases[] = {
      {"cap 0 keeps program changes and the newest version of each file",
       {{"a.yml", std::nullopt, "a-version1", "hand-edit", 0},
        {"a.yml", "a-version1", "a-version2", "hand-edit", 0},
        {"a.yml", "a-version2", "a-version3", "hand-edit", 0},
        {"b.yml", std::nullopt, "b-version1", "hand-edit", 0},
        {"b.yml", "b-version1", "b-version2", "cli", 0},
        {"c.yml", std::nullopt, "c-version1", "save-chord", 0}},
       {"a-version3", "b-version1", "b-version2", "c-version1"}},
      {"a hand edit that a later program change starts from is kept",
       {{"a.yml", std::nullopt, "a-version1", "hand-edit", 0},
        {"a.yml", "a-version1", "a-version2", "hand-edit", 0},
        {"a.yml", "a-version2", "a-version3", "cli", 0}},
       {"a-version2", "a-version3"}},
      {"a cap just below the size lets only the oldest deletable version go",
       {{"a.yml", std::nullopt, "a-version1", "hand-edit", no_cap},
        {"a.yml", "a-version1", "a-version2", "hand-edit", no_cap},
        {"a.yml", "a-version2", "a-version3", "hand-edit", no_cap},
        {"b.yml", std::nullopt, "b-version1", "cli", 39}},
       {"a-version2", "a-version3", "b-version1"}},
      {"a size equal to the cap is within it",
       {{"a.yml", std::nullopt, "a-version1", "hand-edit", no_cap},
        {"a.yml", "a-version1", "a-version2", "hand-edit", no_cap},
        {"a.yml", "a-version2", "a-version3", "hand-edit", no_cap},
        {"b.yml", std::nullopt, "b-version1", "cli", 40}},
       {"a-version1", "a-version2", "a-version3", "b-version1"}},
      {"only exact hand-edit sources may lose versions",
       {{"a.yml", std::nullopt, "a-version1", "Hand-edit", 0},
        {"a.yml", "a-version1", "a-version2", "hand-edit ", 0},
        {"a.yml", "a-version2", "a-version3", "hand-edit", 0}},
       {"a-version1", "a-version2", "a-version3"}},
      {"the cap can stay exceeded when nothing is deletable",
       {{"a.yml", std::nullopt, "a-version1", "cli", 0},
        {"a.yml", "a-version1", "a-version2", "restore", 0}},
       {"a-version1", "a-version2"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The steps of a case share one folder, and each call thins with its own cap, so a version can
    // already be gone when the next step runs.
    for (const Step& s : c.steps) {
      std::optional<std::string_view> before;
      if (s.before) before = *s.before;
      auto r = history::record_change(store_in(dir, s.cap), dir / s.file, before, s.after, s.source, "x");
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    }
    EXPECT_EQ(objects(dir), c.kept) << c.name;
    // Thinning removes snapshots but no log lines, so the count still equals the number of steps.
    EXPECT_EQ(history::read_entries(dir / ".history").value().size(), c.steps.size()) << c.name;
  }
}

TEST(HistoryRecord, ThinnedVersionsReadAsThinnedAndStrayTmpFilesCount) {
  TempDir dir;
  history::record_change(store_in(dir, no_cap), dir / "a.yml", std::nullopt, "a-version1", "hand-edit", "x");
  history::record_change(store_in(dir, no_cap), dir / "a.yml", "a-version1", "a-version2", "hand-edit", "x");
  // 20 bytes of snapshots and 25 of a leftover .tmp file: over a cap of 40, so the oldest goes.
  dir.write(".history/objects/" + history::sha256_hex("left") + ".tmp", std::string(25, 't'));
  // The new snapshot adds one byte, which makes 46. Removing a-version1 brings the total down to
  // 36, within the cap. The leftover file counts towards the size but is not itself removed.
  auto r = history::record_change(store_in(dir, 40), dir / "b.yml", std::nullopt, "b", "cli", "x");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(objects(dir), (std::set<std::string>{"a-version2", "b", std::string(25, 't')}));
  auto thinned = history::read_snapshot(dir / ".history", history::sha256_hex("a-version1"));
  ASSERT_FALSE(thinned.ok());
  // The message shortens the hash to its first 12 digits.
  EXPECT_EQ(thinned.error(), "snapshot e4de7efde74d was thinned by the size cap");
}

}  // namespace
