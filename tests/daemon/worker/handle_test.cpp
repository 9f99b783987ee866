// The worker's handling of messages against the real shared State, with an in-memory key store
// and the event log's records caught from its channel. Each row sets the files up, sends one
// message through the handler and compares what the State, the log and the overlay show.
#include "daemon/worker/handle.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/vault/crypto.h"
#include "core/vault/secret_bytes.h"
#include "core/vault/vault.h"
#include "daemon/log/send.h"
#include "daemon/log/writer.h"
#include "daemon/state/overlay_show.h"
#include "daemon/state/state.h"
#include "daemon/state/vault_state.h"
#include "daemon/tapguard/counters.h"
#include "tests/support/daemon.h"

namespace {

// Creates the fixture's vault and later unlocks it; the unlock test also searches the log for it.
constexpr const char* PASSPHRASE = "correct horse battery";

// A key store whose reads can be made to fail, as a keychain that refuses access does.
class TestKeyStore final : public vault::KeyStore {
 public:
  qm::Result<std::optional<vault::SecretBytes>> get(const std::string& account) override {
    // An error is not the same answer as an empty optional, which means that no key is kept. The
    // reload rows below depend on that difference.
    if (fail_get) return qm::fail("Keychain error -25293");
    return inner.get(account);
  }
  qm::Status set(const std::string& account, std::span<const unsigned char> key) override {
    return inner.set(account, key);
  }
  qm::Status remove(const std::string& account) override { return inner.remove(account); }

  // Public so that tests can plant, remove and look up keys directly, even while fail_get makes
  // reads through the store fail.
  vault::MemoryKeyStore inner;
  bool fail_get = false;
};

// Shared by all tests of this process: the configuration path, the receiving ends of the channels,
// and the vault material that rows write back to disk.
struct Fixture {
  qmtest::TempDir dir;
  std::string config_path = dir / "quillmar.yml";
  // Not owned: the store itself is handed to state::init.
  TestKeyStore* keys = nullptr;
  sys::Receiver<log_::LogRecord> log;
  // Only held here, since the tests call the handler directly instead of reading messages from the
  // channel.
  sys::Receiver<worker::WorkerMsg> worker_rx;
  // Kept as text so that a row can restore the file byte for byte after another has damaged or
  // removed it.
  std::string vault_text;  // a vault holding the secret "token"
  vault::DataKey own_key;  // its data key
  std::string account;
};

// Runs its setup once, on first use, and the object is never deleted. The log's sender and the
// State are set up for the whole process, so a second fixture would work against the same ones.
Fixture& fixture() {
  static Fixture* f = [] {
    auto* fx = new Fixture();
    auto [tx, rx] = sys::bounded<log_::LogRecord>(log_::CHANNEL_CAPACITY);
    // Installed before state::init, so that records sent from there on reach this channel.
    log_::install_sender(std::move(tx));
    fx->log = std::move(rx);
    fx->dir.write("quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
    auto loaded = state::load_config_file(fx->config_path);
    auto store = std::make_unique<TestKeyStore>();
    // Taken before the move below, which leaves the unique_ptr empty.
    fx->keys = store.get();
    fx->worker_rx = state::init(fx->config_path, *loaded, std::nullopt, std::move(store));

    auto created = vault::create(PASSPHRASE);
    std::string value = "s3cret";
    auto sealed = vault::seal(created->key, vault::bytes_of("token"), vault::bytes_of(value));
    created->file.entries["token"] = vault::Entry{1, *sealed};
    // save takes nothing but the vault, so the path has to be set first.
    vault::set_path(*created, fx->dir / "secrets.qmv");
    EXPECT_TRUE(vault::save(*created).ok());
    fx->vault_text = qmtest::read_file(fx->dir / "secrets.qmv");
    fx->own_key = created->key;
    // Derived from the vault file's path; tests must use this same account to plant a key that a
    // reload will find.
    fx->account = vault::key_store_account(fx->dir / "secrets.qmv");
    return fx;
  }();
  return *f;
}

// Sends one message through the handler, as the worker thread does.
void handle(worker::WorkerMsg message) {
  // A new context for each message, so nothing carries over between calls except through the
  // shared State. A test that needs a prepared context calls handle_message itself.
  worker::WorkerContext context;
  worker::handle_message(context, std::move(message));
}

// Empties the channel without blocking, so each call returns just the records sent since the last
// one.
std::vector<std::string> drain_log() {
  std::vector<std::string> lines;
  while (auto record = fixture().log.try_recv()) {
    std::string line = log_::format_line(*record, 0.0);
    // Cuts the line before its time stamp and closes the brace again: {"detail":"2
    // chords","ev":"reload","ts":...} becomes {"detail":"2 chords","ev":"reload"}.
    lines.push_back(line.substr(0, line.find(",\"ts\"")) + "}");
  }
  return lines;
}

// Takes the pending message away, so a second call gives an empty string until something new is
// shown. An empty result means nothing was pending.
std::string overlay_text() {
  auto pending = overlay::take_pending();
  if (!pending) return "";
  if (auto* notice = std::get_if<overlay::msg::Notice>(&*pending)) return notice->text;
  return "(other)";
}

void write_config(const std::string& text) { fixture().dir.write("quillmar.yml", text); }

// The message carries the action as a plain number, which is why a test can also send one such as
// 99.
worker::WorkerMsg ui(worker::UiAction action) {
  return worker::msg::Ui{static_cast<std::uint64_t>(action), ""};
}

class WorkerHandling : public ::testing::Test {
 protected:
  // Drops records and overlay messages left by the test before. The configuration, the vault and
  // the key store are not reset, so tests that depend on them set them up first.
  void SetUp() override {
    fixture();
    drain_log();
    overlay::take_pending();
  }
  // Members are initialised before SetUp runs, so the comma expression makes sure that the fixture
  // has initialised the State before it is fetched.
  state::State& state = (fixture(), state::get());
};

// The rows build on each other: the broken file must still show the 2 chords published by the row
// before it, and the third row shows that a good file clears the held error.
TEST_F(WorkerHandling, ReloadPublishesAGoodFileAndKeepsTheLastGoodOneOnFailure) {
  // The loader's own message for the broken file (its wording is the loader's business).
  const std::string broken = "chords:\n  - keys: a\n    text: [unclosed\n";
  write_config(broken);
  // The file has to be broken on disk already, since error() is read without checking that the
  // load failed.
  const std::string error = state::load_config_file(fixture().config_path).error();
  struct Row {
    std::string file;
    std::size_t chords_after;  // of the published configuration
    bool error_held;
    std::vector<std::string> log;
    std::string overlay;
  };
  const Row rows[] = {
      {"chords:\n  - keys: a\n    text: one\n  - keys: b\n    text: two\n", 2, false,
       {R"({"detail":"2 chords","ev":"reload"})"}, ""},
      {broken, 2, true, {R"({"error":")" + error + R"(","ev":"reload"})"},
       "quillmar.yml: " + error + " \u2014 still using last good config"},
      {"chords:\n  - keys: c\n    text: three\n", 1, false, {R"({"detail":"1 chords","ev":"reload"})"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    write_config(row.file);
    handle(worker::msg::Reload{});
    EXPECT_EQ(state.current()->order.size(), row.chords_after);
    EXPECT_EQ(state.last_error.value.has_value(), row.error_held);
    EXPECT_EQ(drain_log(), row.log);
    EXPECT_EQ(overlay_text(), row.overlay);
  }
}

// Follows settings that live outside the configuration object: the tap's super and save keys and
// the overlay switch. They must change with a good reload and stay as they are with a failed one.
TEST_F(WorkerHandling, ReloadBringsTheTapAndTheOverlayInLineAndLogsWarnings) {
  write_config("super: ctrl+alt\nfeedback: off\nsave_key: \"+\"\nchords: []\n");
  handle(worker::msg::Reload{});
  {
    // The inner block releases the mutex before the next reload, which has to update the same tap
    // values.
    std::lock_guard lock(state.tap.mutex);
    EXPECT_EQ(state.tap.value.super, (config::Mods{false, true, true, false}));
    EXPECT_EQ(state.tap.value.save_key, '+');
  }
  EXPECT_FALSE(state.overlay_enabled.load());
  EXPECT_EQ(drain_log(), (std::vector<std::string>{R"({"detail":"0 chords","ev":"reload"})"}));

  // Off: even a failure's notice is not queued.
  write_config("chords: [\n");
  // Its log record is left in the channel on purpose and is counted below.
  handle(worker::msg::Reload{});
  EXPECT_EQ(overlay_text(), "");

  write_config("super: cmd+alt\nchords:\n  - keys: w\n    file: missing.txt\n");
  handle(worker::msg::Reload{});
  // The new file has no feedback setting, so the overlay is on again.
  EXPECT_TRUE(state.overlay_enabled.load());
  auto lines = drain_log();
  // The failed reload, then the warning about the missing file, then the reload that succeeded in
  // spite of it.
  ASSERT_EQ(lines.size(), 3u);
  // Checks both ends of the record and leaves the warning's wording open.
  EXPECT_TRUE(lines[1].starts_with(R"({"detail":")")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(R"(","ev":"config_warning"})")) << lines[1];
  EXPECT_EQ(lines[2], R"({"detail":"1 chords","ev":"reload"})");
}

// Without an automatic pause the action flips the user's pause. With one it means resume whatever
// the user's own state was: in the last row paused stays false instead of flipping to true.
TEST_F(WorkerHandling, PauseFlipsTheUsersPauseAndResumesFromAnAutomaticOne) {
  struct Row {
    bool auto_paused_before;
    bool paused_before;
    bool paused_after;
    std::string record;
  };
  const Row rows[] = {
      {false, false, true, R"({"detail":"","ev":"pause"})"},
      {false, true, false, R"({"detail":"","ev":"resume"})"},
      {true, true, false, R"({"detail":"","ev":"resume"})"},  // both pauses cleared
      {true, false, false, R"({"detail":"","ev":"resume"})"},
  };
  for (const Row& row : rows) {
    tapguard::auto_paused = row.auto_paused_before;
    // The counter belongs to the whole process, so the row compares its growth and not its value.
    std::uint64_t resumes = tapguard::resume_count.load();
    {
      // Released at the end of the block, before the handler needs the tap.
      std::lock_guard lock(state.tap.mutex);
      state.tap.value.paused = row.paused_before;
    }
    handle(ui(worker::UiAction::Pause));
    std::lock_guard lock(state.tap.mutex);
    EXPECT_EQ(state.tap.value.paused, row.paused_after);
    EXPECT_FALSE(tapguard::auto_paused.load());
    // Grows by one only when an automatic pause was ended; undoing the user's own pause does not
    // count.
    EXPECT_EQ(tapguard::resume_count.load(), resumes + (row.auto_paused_before ? 1 : 0));
    EXPECT_EQ(drain_log(), std::vector<std::string>{row.record});
  }
}

// A reload opens or closes the vault only on a clear answer. No file, no kept key or a key that
// does not fit leaves it closed; a failing key store or an unreadable file says nothing certain,
// so the vault stays as it was.
TEST_F(WorkerHandling, ReloadReopensTheVaultByWhatTheKeyStoreAndTheFileSay) {
  write_config("chords: []\n");
  vault::DataKey wrong_key;
  wrong_key.data()[0] = 7;
  const auto& fx = fixture();
  enum class Vault { Open, Closed };
  struct Row {
    const char* what;
    std::optional<std::string> file;  // none: no vault file
    std::optional<bool> key;          // none: no key kept; true: the vault's own; false: another
    bool get_fails;
    Vault before;
    Vault after;
    // A key that does not fit is removed, but a missing vault file leaves the kept key in place.
    bool key_kept_after;
  };
  const Row rows[] = {
      {"no vault file", std::nullopt, std::nullopt, false, Vault::Closed, Vault::Closed, false},
      {"the kept key opens it", fx.vault_text, true, false, Vault::Closed, Vault::Open, true},
      {"no key: locked", fx.vault_text, std::nullopt, false, Vault::Closed, Vault::Closed, false},
      {"no key, already open: a lock made elsewhere closes it", fx.vault_text, std::nullopt, false, Vault::Open,
       Vault::Closed, false},
      {"a stale key is forgotten", fx.vault_text, false, false, Vault::Closed, Vault::Closed, false},
      {"a key store failure leaves it as it was", fx.vault_text, true, true, Vault::Open, Vault::Open, true},
      {"a damaged file leaves it as it was", "{not json", true, false, Vault::Open, Vault::Open, true},
      {"the file gone closes it", std::nullopt, true, false, Vault::Open, Vault::Closed, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Start from the vault open (through the key) or closed.
    fx.dir.write("secrets.qmv", fx.vault_text);
    fx.keys->fail_get = false;
    fx.keys->inner.remove(fx.account);
    // Closes the vault left open by an earlier row; with the key removed as well, each row starts
    // from the same point.
    state::set_vault(nullptr);
    // Opened directly from the saved text, not through a reload, so the starting state does not
    // depend on the code under test.
    if (row.before == Vault::Open) {
      auto parsed = vault::parse_file(fx.vault_text);
      ASSERT_TRUE(parsed.ok());
      auto opened = vault::open_with_key(std::move(*parsed), fx.own_key.span());
      ASSERT_TRUE(opened.ok());
      state::set_vault(std::make_shared<const vault::Vault>(std::move(*opened)));
    }
    // Only now is the disk brought to the row's state: the good file goes first, and a row without
    // a file leaves nothing in its place.
    std::filesystem::remove(fx.dir / "secrets.qmv");
    if (row.file) fx.dir.write("secrets.qmv", *row.file);
    if (row.key) fx.keys->inner.set(fx.account, *row.key ? fx.own_key.span() : wrong_key.span());
    fx.keys->fail_get = row.get_fails;

    handle(worker::msg::Reload{});
    bool open = row.after == Vault::Open;
    EXPECT_EQ(state::vault_unlocked(), open);
    auto secrets = state::open_secrets();
    // Fatal on a mismatch, because the lookup below needs the secrets to be there.
    ASSERT_EQ(secrets != nullptr, open);
    if (open) {
      auto secret = secrets->lookup_secret("token");
      ASSERT_TRUE(secret.ok());
      EXPECT_EQ(*secret, "s3cret");
    }
    // Switched off again so that a later test does not inherit a failing store.
    fx.keys->fail_get = false;
    EXPECT_EQ(fx.keys->inner.get(fx.account)->has_value(), row.key_kept_after);
  }
}

// Unlocking also keeps the key in the key store and locking removes it. Otherwise the next reload
// would undo either one, as it follows what the store holds.
TEST_F(WorkerHandling, UnlockWithThePassphraseAndLockAgain) {
  const auto& fx = fixture();
  write_config("chords: []\n");
  fx.dir.write("secrets.qmv", fx.vault_text);
  fx.keys->inner.remove(fx.account);
  state::set_vault(nullptr);

  worker::WorkerMsg wrong = worker::msg::Unlock{"not the passphrase"};
  handle(std::move(wrong));
  EXPECT_EQ(overlay_text(), "unlock failed: wrong passphrase or damaged vault");
  EXPECT_FALSE(state::vault_unlocked());
  // A failed attempt must not leave a key behind.
  EXPECT_FALSE(fx.keys->inner.get(fx.account)->has_value());

  handle(worker::msg::Unlock{PASSPHRASE});
  EXPECT_TRUE(state::vault_unlocked());
  EXPECT_TRUE(fx.keys->inner.get(fx.account)->has_value());
  ASSERT_NE(state::open_secrets(), nullptr);
  EXPECT_EQ(*state::open_secrets()->lookup_secret("token"), "s3cret");
  // The drained records cover both the failed and the successful unlock.
  for (const std::string& line : drain_log()) EXPECT_EQ(line.find(PASSPHRASE), std::string::npos) << line;

  handle(ui(worker::UiAction::LockSecrets));
  EXPECT_FALSE(state::vault_unlocked());
  EXPECT_FALSE(fx.keys->inner.get(fx.account)->has_value());
  EXPECT_EQ(state::open_secrets(), nullptr);
  // Removes the vault file so that later reloads find none.
  std::filesystem::remove(fx.dir / "secrets.qmv");
}

// The vault's state is the daemon's: a configuration that does not load neither keeps a locked
// vault open nor an unlocked one closed.
TEST_F(WorkerHandling, LockAndUnlockHoldWhileTheConfigurationDoesNotLoad) {
  const auto& fx = fixture();
  write_config("chords:\n  - keys: s\n    text: \"${secret:token}\"\n");
  fx.dir.write("secrets.qmv", fx.vault_text);
  // With the key planted, the reload below opens the vault without a passphrase.
  fx.keys->inner.set(fx.account, fx.own_key.span());
  handle(worker::msg::Reload{});
  ASSERT_TRUE(state::vault_unlocked());

  // Written without a reload, so the lock request itself meets the broken file.
  write_config("chords: [unclosed\n");
  handle(ui(worker::UiAction::LockSecrets));
  EXPECT_FALSE(state::vault_unlocked());
  EXPECT_EQ(state::open_secrets(), nullptr);
  EXPECT_FALSE(fx.keys->inner.get(fx.account)->has_value());

  handle(worker::msg::Unlock{PASSPHRASE});
  EXPECT_TRUE(state::vault_unlocked());
  ASSERT_NE(state::open_secrets(), nullptr);
  EXPECT_EQ(*state::open_secrets()->lookup_secret("token"), "s3cret");

  // A lock from another process is seen at the next reload, also one that fails.
  fx.keys->inner.remove(fx.account);
  handle(worker::msg::Reload{});
  EXPECT_FALSE(state::vault_unlocked());
  EXPECT_EQ(state::open_secrets(), nullptr);
  std::filesystem::remove(fx.dir / "secrets.qmv");
}

// Sent with a fresh context, these messages must neither publish a configuration nor write a
// record.
TEST_F(WorkerHandling, MessagesThatChangeNothingHereLeaveTheStateAlone) {
  write_config("chords:\n  - keys: a\n    text: one\n");
  handle(worker::msg::Reload{});
  // Drops the reload's own record, so the empty log expected below speaks for the messages alone.
  drain_log();
  // Held to see that the published configuration is still this same one afterwards.
  auto before = state.current();
  const worker::WorkerMsg messages[] = {
      worker::msg::ChordStart{}, worker::msg::ChordPreview{}, worker::msg::ChordFire{}, worker::msg::SaveCancel{},
      worker::msg::TapStarted{std::string("keyboard access not granted")}, worker::msg::TapStarted{},
      worker::msg::Ui{99, ""}};
  for (const auto& message : messages) handle(message);
  EXPECT_EQ(state.current(), before);
  EXPECT_TRUE(drain_log().empty());
}

// A chord saved from the keyboard whose history entry cannot be written is still saved: the user
// is told that, not that the save failed, and the configuration is reloaded with it.
TEST_F(WorkerHandling, SavedChordThatTheHistoryCannotRecordIsSavedAndSaysSo) {
  const std::string path = fixture().config_path;
  write_config("chords:\n  - keys: a\n    text: one\n");
  const std::string objects = fixture().dir / ".history/objects";
  // An earlier save may have made this a folder, which has to go before a file can take its name.
  std::filesystem::remove_all(objects);
  // A plain file where a folder is needed makes writes beneath it fail with "Not a directory", the
  // reason quoted in the notice below.
  fixture().dir.write(".history/objects", "a file where the snapshots belong");
  worker::WorkerContext context;
  // The body to save comes from the context and the message brings only the keys, so the context
  // must be filled before SaveCommit.
  context.save_body = "saved words";
  keys::KeyBuffer keys;
  keys.push('s');
  keys.push('w');
  worker::handle_message(context, worker::msg::SaveCommit{keys});
  // Removed before the checks, so that the blocked history does not reach a later test even if one
  // of them fails.
  std::filesystem::remove(objects);

  EXPECT_NE(qmtest::read_file(path).find("keys: sw"), std::string::npos) << qmtest::read_file(path);
  // The notice is still pending after the reload that follows the save, so a successful reload
  // does not replace it.
  EXPECT_EQ(overlay_text(), path + " was changed, but the history could not record it: Not a directory");
  EXPECT_EQ(state.current()->order.size(), 2u);
  // The save is recorded before the reload, and the history's failure adds no record of its own.
  EXPECT_EQ(drain_log(), (std::vector<std::string>{R"({"detail":"sw","ev":"saved_chord"})",
                                                   R"({"detail":"2 chords","ev":"reload"})"}));
}

}  // namespace
