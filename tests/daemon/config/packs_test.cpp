/*
 * Checks how the pack list is built from the configuration's include block and the packs folder
 * beside it, and when a starter configuration is written. Entries of the block come first in their
 * own order, with commented-out ones marked off. Folder files the block does not name follow,
 * sorted and off. Every case works in a fresh temporary folder, so none depends on another.
 */
#include "daemon/config/packs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "daemon/config/starter_config.h"
#include "tests/support/daemon.h"

namespace {

using state::PackEntry;
using Packs = std::vector<PackEntry>;

TEST(Packs, IncludeEntriesKeepTheirPlaceFolderPacksFollowSortedAndOff) {
  struct Row {
    const char* config;
    std::vector<const char*> folder;  // files in packs/
    Packs expected;
  };
  // In the first row b.yml stays ahead of a.yml because the block says so, c.yaml is added from
  // the folder, and notes.txt is dropped for its extension.
  const Row rows[] = {
      {"include:\n  - packs/b.yml\n  # - packs/a.yml\nchords: []\n",
       {"c.yaml", "a.yml", "notes.txt"},
       {{"packs/b.yml", true}, {"packs/a.yml", false}, {"packs/c.yaml", false}}},
      {"chords: []\n", {}, {}},
      {"chords: []\n", {".yml", "z.yml"}, {{"packs/.yml", false}, {"packs/z.yml", false}}},
      // An entry whose file has gone stays; the block ends at the first unindented key.
      {"include:\n\n  - packs/gone.yml\n# a comment\nchords: []\n  - packs/not-in-block.yml\n",
       {},
       {{"packs/gone.yml", true}}},
      {"include:\r\n  - packs/crlf.yml\r\n", {}, {{"packs/crlf.yml", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config);
    qmtest::TempDir dir;
    dir.write("quillmar.yml", row.config);
    for (const char* name : row.folder) dir.write(std::string("packs/") + name, "chords: []\n");
    EXPECT_EQ(state::list_packs(dir / "quillmar.yml"), row.expected);
  }
}

TEST(Packs, NamesWithALineBreakAreNeverListed) {
  qmtest::TempDir dir;
  dir.write("quillmar.yml", "chords: []\n");
  // The name ends in .yml, so the extension alone would admit it; written into an include block,
  // its second line would read as another entry.
  dir.write("packs/evil\n  - x.yml", "chords: []\n");
  dir.write("packs/ok.yml", "chords: []\n");
  EXPECT_EQ(state::list_packs(dir / "quillmar.yml"), (Packs{{"packs/ok.yml", false}}));
}

TEST(Packs, OnlyFilesTheLoaderCanReadAreOffered) {
  qmtest::TempDir dir;
  dir.write("quillmar.yml", "chords: []\n");
  dir.write("packs/real.yml", "chords: []\n");
  dir.mkdir("packs/folder.yml");
  dir.mkdir("packs/folder.yaml/inner");
  // Opening a pipe for reading normally waits for a writer, so a loader given this one could hang.
  ASSERT_EQ(::mkfifo((dir / "packs/pipe.yml").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "packs/real.yml").c_str(), (dir / "packs/linked.yml").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "packs/gone").c_str(), (dir / "packs/dangling.yml").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "packs/folder.yml").c_str(), (dir / "packs/to-folder.yml").c_str()), 0);
  // Links are judged by what they lead to: linked.yml reaches a regular file and is listed, while
  // the dangling link and the one to a folder are not.
  EXPECT_EQ(state::list_packs(dir / "quillmar.yml"), (Packs{{"packs/linked.yml", false}, {"packs/real.yml", false}}));
}

TEST(Packs, StarterIsWrittenOnlyWhereNothingExists) {
  qmtest::TempDir dir;
  EXPECT_TRUE(state::write_starter_if_missing(dir / "new/quillmar.yml"));
  EXPECT_EQ(qmtest::read_file(dir / "new/quillmar.yml"), main_::STARTER_CONFIG);

  dir.write("empty.yml", "");
  // An empty file still counts as existing, so it stays empty.
  EXPECT_FALSE(state::write_starter_if_missing(dir / "empty.yml"));
  EXPECT_EQ(qmtest::read_file(dir / "empty.yml"), "");

  // A dangling link is the user's: nothing is created at its target.
  ASSERT_EQ(::symlink((dir / "elsewhere.yml").c_str(), (dir / "link.yml").c_str()), 0);
  EXPECT_FALSE(state::write_starter_if_missing(dir / "link.yml"));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.yml"));
}

}  // namespace
