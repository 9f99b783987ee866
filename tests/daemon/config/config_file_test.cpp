/*
 * Checks loading a configuration from text and from disk, and how long a loaded one stays alive.
 * Text and file loads both give either a shared configuration or an error that starts with the
 * file's name. The loader also holds process-wide state, the newest configuration it built, which
 * the last test observes and then turns off, so tests that rely on it must run earlier.
 */
#include "daemon/config/config_file.h"

#include <gtest/gtest.h>

#include "daemon/config/starter_config.h"
#include "tests/support/daemon.h"

namespace {

TEST(ConfigFile, TextInMemoryIsShownAsQuillmarYml) {
  auto starter = state::parse_config_text(std::string(main_::STARTER_CONFIG));
  ASSERT_TRUE(starter.ok()) << starter.error();
  EXPECT_EQ((*starter)->order.size(), 4u);
  EXPECT_TRUE((*starter)->warnings.empty());

  auto empty = state::parse_config_text("chords: []");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ((*empty)->order.size(), 0u);

  // The tilde is YAML's null, and it is the ninth character of the line, hence column 9.
  auto bad = state::parse_config_text("chords: ~\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "quillmar.yml: chords: invalid type: null, expected a sequence at line 1 column 9");
}

TEST(ConfigFile, FileLoadsWithItsIncludes) {
  qmtest::TempDir dir;
  dir.write("packs/a.yml", "chords:\n  - keys: b\n    text: y\n");
  std::string main = dir.write("quillmar.yml", "include: [packs/a.yml]\nchords:\n  - keys: a\n    text: x\n");
  auto loaded = state::load_config_file(main);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // One chord comes from the main file and one from the included pack.
  EXPECT_EQ((*loaded)->order.size(), 2u);

  auto missing = state::load_config_file(dir / "none.yml");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), dir / "none.yml" + ": cannot read: No such file or directory");
}

// Last in this file: it switches the process's keeping off for good.
TEST(ConfigFile, DaemonKeepsNoCopyOfALoadMadeToLookAtTheFile) {
  qmtest::TempDir dir;
  std::string main = dir.write("quillmar.yml", "chords:\n  - keys: a\n    text: x\n");
  std::weak_ptr<const config::Config> command_load;
  {
    auto loaded = state::load_config_file(main);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // A weak pointer does not keep its object alive, so once the block ends only the loader's own
    // reference can.
    command_load = *loaded;
  }
  EXPECT_FALSE(command_load.expired()) << "a command keeps the newest configuration it built";

  state::keep_no_loaded_config();
  EXPECT_TRUE(command_load.expired()) << "the daemon lets go of the one a command would keep";
  std::weak_ptr<const config::Config> look;
  {
    auto loaded = state::load_config_file(main);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    look = *loaded;
  }
  EXPECT_TRUE(look.expired()) << "a later load is gone with its caller's copy";
}

}  // namespace
