/*
 * Checks which files are tracked for a configuration that loads, one that does not parse and one
 * that does not exist.
 */
#include "daemon/config/tracked_files.h"

#include <gtest/gtest.h>

#include "tests/support/daemon.h"

namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(TrackedFiles, FilesTheLoadReadThenTheVault) {
  qmtest::TempDir dir;
  dir.write("packs/a.yml", "chords:\n  - keys: pk\n    text: p\n");
  dir.write("s.csv", "keys,text\ncv,c\n");
  std::string good = dir.write("good.yml", "include:\n  - packs/a.yml\nimport:\n  - csv: s.csv\n");
  // The include is valid, so its absence from the result shows that a failed load adds nothing.
  std::string broken = dir.write("broken.yml", "include:\n  - packs/a.yml\nchords: [\n");
  struct Case { std::string config; Paths files; };
  // The imported csv precedes the included pack, and the vault closes the list though no
  // secrets.qmv exists here.
  const Case cases[] = {
      {good, {good, dir / "s.csv", dir / "packs/a.yml", dir / "secrets.qmv"}},
      // a configuration that does not load tracks its main file only
      {broken, {broken, dir / "secrets.qmv"}},
      {dir / "missing.yml", {dir / "missing.yml", dir / "secrets.qmv"}},
  };
  for (const auto& c : cases) EXPECT_EQ(state::tracked_files(c.config), c.files) << c.config;
}

}  // namespace
