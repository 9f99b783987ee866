#include "daemon/history/hand_edits.h"

#include <gtest/gtest.h>

#include "daemon/history/entry.h"
#include "daemon/history/record.h"
#include "tests/daemon/history/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using history::Entry;
using history_test::TempDir;

// A configuration folder with a main file, two packs and a vault; all four are tracked.
struct Folder {
  TempDir dir;
  fs::path main = dir.write("quillmar.yml", "chords:\n  - keys: ab\n    text: x\n");
  history::History history{dir / ".history", dir.path, UINT64_MAX};

  Folder() {
    dir.write("packs/a.yml", "chords: []\n");
    dir.write("packs/b.yml", "chords: []\n");
    dir.write("secrets.qmv", "{}");
  }

  static std::vector<fs::path> tracked(const fs::path& config) {
    fs::path folder = config.parent_path();
    return {config, folder / "packs/a.yml", folder / "packs/b.yml", folder / "secrets.qmv"};
  }

  void check() { history::check_hand_edits(history, main, tracked); }
  std::vector<Entry> entries() const { return history::read_entries(history.root).value(); }
};

TEST(HandEdits, FirstCheckRecordsBaselinesInTrackedOrder) {
  Folder f;
  f.check();
  std::vector<Entry> entries = f.entries();
  ASSERT_EQ(entries.size(), 3u);
  const char* files[] = {"quillmar.yml", "packs/a.yml", "packs/b.yml"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].id, i + 1);
    EXPECT_EQ(entries[i].file, files[i]);
    EXPECT_EQ(entries[i].source, "hand-edit");
    EXPECT_EQ(entries[i].summary, "baseline (first snapshot)");
    EXPECT_EQ(entries[i].before_hash, "");
  }
  f.check();
  EXPECT_EQ(f.entries().size(), 3u);
}

TEST(HandEdits, EditsAreCountedByTheLineDiff) {
  struct Case {
    const char* name;
    const char* text;
    const char* summary;
  };
  const Case cases[] = {
      {"line appended", "chords:\n  - keys: ab\n    text: x\n  - keys: cd\n", "hand edit (+1 -0 lines)"},
      {"line changed", "chords:\n  - keys: ab\n    text: y\n", "hand edit (+1 -1 lines)"},
      {"lines removed", "chords:\n", "hand edit (+0 -2 lines)"},
      {"line ends only", "chords:\r\n  - keys: ab\r\n    text: x\r\n", "hand edit (+0 -0 lines)"},
  };
  for (const Case& c : cases) {
    Folder f;
    f.check();
    const std::string baseline = f.entries()[0].after_hash;
    f.dir.write("quillmar.yml", c.text);
    f.check();
    std::vector<Entry> entries = f.entries();
    ASSERT_EQ(entries.size(), 4u) << c.name;
    EXPECT_EQ(entries[3].file, "quillmar.yml") << c.name;
    EXPECT_EQ(entries[3].source, "hand-edit") << c.name;
    EXPECT_EQ(entries[3].summary, c.summary) << c.name;
    EXPECT_EQ(entries[3].before_hash, baseline) << c.name;
    EXPECT_EQ(entries[3].after_hash, history::sha256_hex(c.text)) << c.name;
  }
}

TEST(HandEdits, ComparesWithTheNewestEntryOfTheFile) {
  Folder f;
  f.check();
  // A program change recorded after the baseline: the file as the program left it is not an edit.
  f.dir.write("packs/a.yml", "chords: [x]\n");
  ASSERT_TRUE(history::record_change(f.history, f.dir / "packs/a.yml", "chords: []\n", "chords: [x]\n", "cli", "add")
                  .ok());
  f.check();
  EXPECT_EQ(f.entries().size(), 4u);
}

TEST(HandEdits, ThinnedSnapshotGivesAPlainHandEdit) {
  Folder f;
  f.check();
  fs::remove(f.dir / ".history/objects" / f.entries()[0].after_hash);
  f.dir.write("quillmar.yml", "chords: []\n");
  f.check();
  std::vector<Entry> entries = f.entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].summary, "hand edit");
  EXPECT_EQ(entries[3].before_hash, "");
}

TEST(HandEdits, UnreadableFilesAndTheVaultAreSkipped) {
  Folder f;
  fs::remove(f.dir / "packs/a.yml");
  f.dir.write("packs/b.yml", "caf\xe9\n");
  f.check();
  std::vector<Entry> entries = f.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].file, "quillmar.yml");
  // A file gone after its baseline is never recorded as deleted.
  fs::remove(f.main);
  f.check();
  EXPECT_EQ(f.entries().size(), 1u);
}

// A log that cannot be read tells nothing of what was recorded: the check records nothing, rather
// than a fresh baseline of every file at every write.
TEST(HandEdits, LogThatCannotBeReadRecordsNothing) {
  Folder f;
  f.check();
  const fs::path log = f.history.root / "history.ndjson";
  const std::uintmax_t size = (std::uintmax_t{1} << 30) + 1;
  fs::resize_file(log, size);  // over the reader's cap; sparse, so it costs no disk
  f.dir.write("quillmar.yml", "chords: []\n");
  f.check();
  EXPECT_EQ(fs::file_size(log), size);
}

}  // namespace
