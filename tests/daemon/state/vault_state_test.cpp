// Locked secrets stay locked in the running daemon: whether the vault is open is the daemon's
// state, so what the menu says is what the chords do, whatever configuration is running, and a
// lock from the command line holds from the next chord that reads a secret on. The real daemon on
// a shared desktop, unlocked through its menu's dialog, chords fired with the control tool.
#include <gtest/gtest.h>

#include "core/vault/crypto.h"
#include "core/vault/vault.h"
#include "tests/support/desktop_daemon.h"

namespace {

constexpr const char* PASSPHRASE = "correct horse battery";
constexpr const char* SECRET = "s3cret-value";
// The overlay's notice (the tooltip keeps the last failure, so it is no sign of a new one).
constexpr const char* LOCKED = "last: \"\u2325\u2318 sk: secrets are locked";

class SecretsInTheDaemon : public qmtest::DaemonOnDesktop {
 protected:
  void SetUp() override {
    auto created = vault::create(PASSPHRASE);
    ASSERT_TRUE(created.ok());
    auto sealed = vault::seal(created->key, vault::bytes_of("token"), vault::bytes_of(std::string(SECRET)));
    ASSERT_TRUE(sealed.ok());
    created->file.entries["token"] = vault::Entry{1, *sealed};
    home.mkdir("cfg");
    vault::set_path(*created, home / "cfg/secrets.qmv");
    ASSERT_TRUE(vault::save(*created).ok());
    home.write("cfg/quillmar.yml", GOOD);
    ASSERT_TRUE(start()) << show();
    window = open_window("com.apple.TextEdit", "Notes");
    ASSERT_FALSE(window.empty());
  }

  // The menu's vault item, unlocked through its passphrase dialog.
  bool unlock_from_the_menu() const {
    tool({"answer", "--next", "Unlock", PASSPHRASE});
    tool({"click", "secrets"});
    return shows("[secrets] Lock secrets\n");
  }
  // Fires the secret chord and waits until the window shows `expected`, or, with nothing expected
  // to come, until the overlay says the secrets are locked (after a plain chord cleared it).
  bool secret_chord_gives(const std::string& expected) const {
    const std::string before = text(window);
    if (expected == before) {
      fire("pl");
      if (!text_becomes(window, before + "plain")) return false;
      if (!qmtest::wait_until([&] { return show().find(LOCKED) == std::string::npos; })) return false;
      fire("sk");
      return shows(LOCKED) && text(window) == before + "plain";
    }
    fire("sk");
    return text_becomes(window, expected);
  }

  static constexpr const char* GOOD =
      "chords:\n"
      "  - {keys: sk, text: \"${secret:token}\"}\n"
      "  - {keys: pl, text: plain}\n";
  std::string window;
};

TEST_F(SecretsInTheDaemon, TheMenusLockAndUnlockHoldWhileTheConfigurationDoesNotLoad) {
  ASSERT_TRUE(shows("[secrets] Unlock secrets\u2026\n")) << show();
  ASSERT_TRUE(unlock_from_the_menu()) << show();
  ASSERT_TRUE(secret_chord_gives(SECRET)) << text(window);

  home.write("cfg/quillmar.yml", "chords: [unclosed\n");
  tool({"click", "reload"});
  ASSERT_TRUE(shows("Config error")) << show();

  tool({"click", "secrets"});
  ASSERT_TRUE(shows("[secrets] Unlock secrets\u2026\n")) << show();
  EXPECT_TRUE(secret_chord_gives(text(window))) << text(window) << "\n" << show();

  ASSERT_TRUE(unlock_from_the_menu()) << show();
  const std::string now = text(window);
  EXPECT_TRUE(secret_chord_gives(now + SECRET)) << text(window) << "\n" << show();
}

TEST_F(SecretsInTheDaemon, ALockFromTheCommandLineHoldsFromTheNextSecretChordOn) {
  ASSERT_TRUE(unlock_from_the_menu()) << show();
  ASSERT_TRUE(secret_chord_gives(SECRET)) << text(window);

  auto locked = command({"lock"});
  ASSERT_EQ(locked.code, 0) << locked;
  EXPECT_TRUE(secret_chord_gives(text(window))) << text(window) << "\n" << show();
  EXPECT_TRUE(shows("[secrets] Unlock secrets\u2026\n")) << show();

  // A reload does not open it again, nor does a lock made while the daemon already knows. A
  // passing status clears whatever the status line shows once its 3 s are up, so the reload's own
  // is looked for only once the unlock's "Secrets unlocked" has gone.
  ASSERT_TRUE(shows("  [status] \u25cf Active \u00b7 2 chords (disabled)\n")) << show();
  tool({"click", "reload"});
  ASSERT_TRUE(shows("  [status] Reloaded \u00b7 2 chords (disabled)\n")) << show();
  EXPECT_TRUE(secret_chord_gives(text(window))) << text(window) << "\n" << show();

  ASSERT_TRUE(unlock_from_the_menu()) << show();
  ASSERT_EQ(command({"lock"}).code, 0);
  tool({"click", "reload"});
  EXPECT_TRUE(shows("[secrets] Unlock secrets\u2026\n")) << show();
  EXPECT_TRUE(secret_chord_gives(text(window))) << text(window) << "\n" << show();
}

}  // namespace
