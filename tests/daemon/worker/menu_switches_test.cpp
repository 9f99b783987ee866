// The menu's configuration switches, the lock and the permission request carried out by the worker
// against the real shared State and files: what the file then says, what the history recorded, what
// the tap runs with and what the menu and the overlay show.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/vault/key_store.h"
#include "core/vault/vault.h"
#include "daemon/mac/desktop_session.h"
#include "daemon/mac/ui.h"
#include "daemon/state/overlay_show.h"
#include "daemon/state/state.h"
#include "daemon/state/vault_state.h"
#include "daemon/worker/handle.h"
#include "desktop/programs.h"
#include "desktop/overlay_panel.h"
#include "desktop/run_loop.h"
#include "desktop/status_item.h"
#include "desktop/system.h"
#include "tests/support/daemon.h"

namespace {

// A key store whose deletions can be made to fail, as a keychain that refuses access does.
class TestKeyStore final : public vault::KeyStore {
 public:
  qm::Result<std::optional<vault::SecretBytes>> get(const std::string& account) override { return inner.get(account); }
  qm::Status set(const std::string& account, std::span<const unsigned char> key) override {
    return inner.set(account, key);
  }
  qm::Status remove(const std::string& account) override {
    // The refusal comes before the inner store is touched, so a failed removal leaves the key
    // where it was and a second attempt with the flag cleared can still delete it.
    if (fail_remove) return qm::fail("Keychain error -25293");
    return inner.remove(account);
  }
  vault::MemoryKeyStore inner;
  bool fail_remove = false;
};

// No worker thread is started on worker_rx. The tests call the message handler themselves, and the
// receiver is kept here so that the channel's receiving end stays alive as long as the State does.
struct Fixture {
  qmtest::TempDir dir;
  std::string config_path = dir / "quillmar.yml";
  // Not owned: fixture() moves the store into the State, and this pointer is kept only to flip
  // fail_remove later.
  TestKeyStore* keys = nullptr;
  sys::Receiver<worker::WorkerMsg> worker_rx;
};

// Built on the first call and never deleted, so all tests in the process share one State, one
// folder and one config file. A test therefore has to write the config it needs and undo what
// would disturb another test.
Fixture& fixture() {
  static Fixture* f = [] {
    auto* fx = new Fixture();
    mac::app::join_desktop();
    fx->dir.write("quillmar.yml", "chords: []\n");
    auto loaded = state::load_config_file(fx->config_path);
    auto store = std::make_unique<TestKeyStore>();
    // The pointer has to be taken before the store is moved into state::init below; afterwards the
    // unique_ptr is empty and get() would give null.
    fx->keys = store.get();
    fx->worker_rx = state::init(fx->config_path, *loaded, std::nullopt, std::move(store));
    mac::ui::install_ui();
    return fx;
  }();
  return *f;
}

// Several passes, because work run in one pass may queue more for the next. Nothing checks that
// the loop has run dry, so a longer chain of follow-up work would need more passes.
void pump() {
  for (int i = 0; i < 5; ++i) desktop::main_loop().pump();
}

// Runs the action synchronously on the test's thread and then lets the main loop paint, so callers
// can check file, State and menu straight after it returns. The context is new on every call; what
// carries over from one action to the next is the shared State and the files.
void handle(worker::UiAction action, std::string arg = "") {
  worker::WorkerContext context;
  worker::handle_message(context, worker::msg::Ui{static_cast<std::uint64_t>(action), std::move(arg)});
  pump();
}

// Read from disk on every call, so a comparison sees what was really written and not the
// configuration held in memory.
std::string config_text() { return qmtest::read_file(fixture().config_path); }

// The history's entries as "source: summary".
std::vector<std::string> history() {
  std::vector<std::string> out;
  std::string log = qmtest::read_file(fixture().dir / ".history/history.ndjson");
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    // On a last line without a line feed, end is npos; the huge count is cut at the end of the
    // string, and the step below then sets pos to the log's size, which ends the loop. A blank
    // line would make the parser throw.
    auto entry = nlohmann::json::parse(log.substr(pos, end - pos));
    out.push_back(entry["source"].get<std::string>() + ": " + entry["summary"].get<std::string>());
    pos = end == std::string::npos ? log.size() : end + 1;
  }
  return out;
}

std::string status_line() {
  const desktop::StatusItemView view = desktop::status_item_view();
  for (const auto& item : view.menu)
    if (item.id == "status") return item.label;
  return "";
}

// The text the overlay painted last, in red; empty when nothing red was painted.
std::string notice() {
  // Only the newest paint counts: a red notice followed by a paint in another colour gives an
  // empty string.
  auto paints = desktop::overlay_paints();
  if (paints.empty() || paints.back().text_colour != "#ff3b30ff") return "";
  return paints.back().text;
}

class MenuSwitches : public ::testing::Test {
 protected:
  // Clears the history and the recorded paints only. The config file, the loaded State, the status
  // line and the tooltip keep what the previous test left.
  void SetUp() override {
    fixture();
    std::filesystem::remove_all(fixture().dir / ".history");
    desktop::overlay_clear_paints();
  }
};

TEST_F(MenuSwitches, PackSwitchesEditTheIncludeListAndRecordTheChange) {
  // The pack holds a single chord and the main file none, so the chord count after each reload is
  // 1 with the pack on and 0 with it off.
  fixture().dir.write("packs/x.yml", "chords:\n  - keys: px\n    text: from x\n");
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    const char* summary;
    std::size_t chords;
  };
  const Case cases[] = {
      {"commented entry is switched on", "include:\n  # - packs/x.yml\nchords: []\n",
       "include:\n  - packs/x.yml\nchords: []\n", "app: enable pack packs/x.yml", 1},
      {"entry is switched off", "include:\n  - packs/x.yml\nchords: []\n", "include:\n  # - packs/x.yml\nchords: []\n",
       "app: disable pack packs/x.yml", 0},
      {"pack not listed, no include block", "chords: []\n", "chords: []\ninclude:\n  - packs/x.yml\n",
       "app: enable pack packs/x.yml", 1},
  };
  for (const Case& c : cases) {
    fixture().dir.write("quillmar.yml", c.before);
    // Each case starts without a history, so the last entry checked below can't be one left by the
    // case before.
    std::filesystem::remove_all(fixture().dir / ".history");
    handle(worker::UiAction::TogglePack, "packs/x.yml");
    EXPECT_EQ(config_text(), c.after) << c.name;
    std::vector<std::string> entries = history();
    ASSERT_FALSE(entries.empty()) << c.name;
    EXPECT_EQ(entries.back(), c.summary) << c.name;
    EXPECT_EQ(state::get().current()->order.size(), c.chords) << c.name;
  }
  // The Packs submenu was rebuilt from the file after the reload.
  const desktop::StatusItemView view = desktop::status_item_view();
  // Points into the local view, which must stay in scope while row is used.
  const desktop::MenuItem* row = nullptr;
  for (const auto& item : view.menu)
    for (const auto& inner : item.submenu)
      if (inner.id == "pack:packs/x.yml") row = &inner;
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->checked);
}

// Written unquoted, the second name would end the list entry at "packs/a" and put "super: x" on a
// line of its own, as a new top-level setting.
TEST_F(MenuSwitches, PackNamesThatWouldBreakTheListAreNeverWritten) {
  fixture().dir.write("quillmar.yml", "chords: []\n");
  for (const char* name : {"", "packs/a\nsuper: x", "packs/a\r.yml"}) {
    handle(worker::UiAction::TogglePack, name);
    EXPECT_EQ(config_text(), "chords: []\n") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(fixture().dir / ".history/history.ndjson"));
}

TEST_F(MenuSwitches, SuperKeySwitch) {
  struct Case {
    const char* name;
    std::string before;
    const char* combination;
    std::string after;
    // In the order cmd, alt, ctrl, with the fourth flag unset in every case: cmd+ctrl is {true,
    // false, true, false}.
    config::Mods tap;
  };
  const Case cases[] = {
      {"no super line", "chords: []\n", "ctrl+alt", "super: ctrl+alt\nchords: []\n", {false, true, true, false}},
      {"replaced", "super: ctrl+alt\nchords: []\n", "cmd+ctrl", "super: cmd+ctrl\nchords: []\n",
       {true, false, true, false}},
      {"behind the document start", "---\nchords: []\n", "cmd+alt", "---\nsuper: cmd+alt\nchords: []\n",
       {true, true, false, false}},
  };
  for (const Case& c : cases) {
    fixture().dir.write("quillmar.yml", c.before);
    handle(worker::UiAction::SetSuper, c.combination);
    EXPECT_EQ(config_text(), c.after) << c.name;
    EXPECT_EQ(history().back(), std::string("app: set super ") + c.combination) << c.name;
    {
      // The inner block releases the mutex before the next action runs, so the lock is not held
      // while the handler updates the tap.
      std::lock_guard lock(state::get().tap.mutex);
      EXPECT_EQ(state::get().tap.value.super, c.tap) << c.name;
    }
    // "Super key: " is 11 characters long; the symbols after it differ from case to case and are
    // checked in full once, after the loop.
    EXPECT_EQ(status_line().substr(0, 11), "Super key: ") << c.name;
  }
  EXPECT_EQ(status_line(), "Super key: \u2318\u2325  (cmd+alt)");
  // Only the three combinations of the menu are ever written.
  handle(worker::UiAction::SetSuper, "cmd\nchords: 1");
  // Had the argument been copied into the file, its line feed would have added a second chords
  // line.
  EXPECT_EQ(config_text(), "---\nsuper: cmd+alt\nchords: []\n");
}

// The first case starts from a file that is already invalid. In the other two the file loads as it
// stands, and it is the edited text that would not.
TEST_F(MenuSwitches, ASwitchThatWouldNotLoadLeavesTheFileAsItWas) {
  fixture().dir.write("packs/broken.yml", "chords: [unclosed\n");
  struct Case {
    const char* name;
    std::string before;
    worker::UiAction action;
    const char* arg;
  };
  const Case cases[] = {
      {"super key on a file that does not load", "chords: [unclosed\n", worker::UiAction::SetSuper, "ctrl+alt"},
      {"a pack that does not load", "chords: []\n", worker::UiAction::TogglePack, "packs/broken.yml"},
      {"super key in a flow document", "{chords: []}\n", worker::UiAction::SetSuper, "cmd+ctrl"},
  };
  const std::string refused = "not changed (the config would not load, file left as it was): ";
  for (const Case& c : cases) {
    // A good config is loaded and a known status is set first; only then is the case's text
    // written, without a reload. The State thus still holds the good config when the switch is
    // tried, and a status other than "before" afterwards could only come from the switch.
    fixture().dir.write("quillmar.yml", "chords: []\n");
    handle(worker::UiAction::Reload);
    mac::ui::flash_status("before");
    pump();
    // Cleared after the pump, so that the paint of "before" can't be taken for the refusal.
    desktop::overlay_clear_paints();
    fixture().dir.write("quillmar.yml", c.before);
    std::filesystem::remove_all(fixture().dir / ".history");
    handle(c.action, c.arg);
    EXPECT_EQ(config_text(), c.before) << c.name;
    // Only the fixed beginning is compared, since the loader's own message follows it.
    EXPECT_EQ(notice().substr(0, refused.size()), refused) << c.name;
    EXPECT_TRUE(desktop::status_item_view().tooltip.starts_with("quillmar \u2014 not changed")) << c.name;
    EXPECT_EQ(status_line(), "before") << c.name;  // no "Super key: " success
    // Other sources may have recorded something; what must be absent is an entry from the menu.
    for (const std::string& entry : history()) EXPECT_FALSE(entry.starts_with("app: ")) << c.name;
  }
  // Loads a valid config again before the broken pack is deleted, so the next test doesn't inherit
  // the last case's file.
  fixture().dir.write("quillmar.yml", "chords: []\n");
  handle(worker::UiAction::Reload);
  std::filesystem::remove(fixture().dir / "packs/broken.yml");
}

TEST_F(MenuSwitches, PackSwitchesKeepTheListsForm) {
  fixture().dir.write("packs/x.yml", "chords:\n  - keys: px\n    text: from x\n");
  // The colon and space in this name would turn an unquoted list entry into a mapping, which is
  // why the expected text has it in double quotes.
  fixture().dir.write("packs/a: b.yml", "chords:\n  - keys: pab\n    text: from a b\n");
  struct Case {
    const char* name;
    std::string before;
    const char* pack;
    std::string after;
    std::size_t chords;
  };
  const Case cases[] = {
      {"a list at column 0 gets its new entry at column 0", "include:\n- packs/x.yml\nchords: []\n", "packs/a: b.yml",
       "include:\n- \"packs/a: b.yml\"\n- packs/x.yml\nchords: []\n", 2},
      {"an entry at column 0 switched off", "include:\n- \"packs/a: b.yml\"\n- packs/x.yml\nchords: []\n",
       "packs/x.yml", "include:\n- \"packs/a: b.yml\"\n# - packs/x.yml\nchords: []\n", 1},
      {"and on again", "include:\n- \"packs/a: b.yml\"\n# - packs/x.yml\nchords: []\n", "packs/x.yml",
       "include:\n- \"packs/a: b.yml\"\n- packs/x.yml\nchords: []\n", 2},
  };
  // Each case starts from the text the previous one should have produced. The chord counts follow
  // the list: both packs give 2, and switching packs/x.yml off leaves the 1 from the other.
  for (const Case& c : cases) {
    fixture().dir.write("quillmar.yml", c.before);
    handle(worker::UiAction::TogglePack, c.pack);
    EXPECT_EQ(config_text(), c.after) << c.name;
    EXPECT_EQ(state::get().current()->order.size(), c.chords) << c.name;
  }
  std::filesystem::remove(fixture().dir / "packs/a: b.yml");
}

TEST_F(MenuSwitches, LockSaysLockedOnlyWhenTheKeptKeyIsGone) {
  fixture().dir.write("secrets.qmv", "{}");
  auto created = vault::create("pw");
  state::set_vault(std::make_shared<const vault::Vault>(std::move(*created)));

  // The failing attempt comes first, while the vault is unlocked: the error has to reach both
  // overlay and tooltip, and the vault must stay unlocked because its key is still in the store.
  // The same vault then locks once removal works.
  fixture().keys->fail_remove = true;
  handle(worker::UiAction::LockSecrets);
  EXPECT_EQ(notice(), "lock failed: Keychain error -25293");
  EXPECT_EQ(desktop::status_item_view().tooltip, "quillmar \u2014 lock failed: Keychain error -25293");
  EXPECT_TRUE(state::vault_unlocked());
  EXPECT_NE(status_line(), "Secrets locked");

  fixture().keys->fail_remove = false;
  handle(worker::UiAction::LockSecrets);
  EXPECT_FALSE(state::vault_unlocked());
  EXPECT_EQ(status_line(), "Secrets locked");
  std::filesystem::remove(fixture().dir / "secrets.qmv");
}

TEST_F(MenuSwitches, PermissionsAskAndOpenInputMonitoring) {
  // A request that is not granted leaves the permission missing, so the action has to go on to
  // open the settings pane. Both settings are put back at the end, as the simulated desktop is
  // shared by the tests.
  desktop::set_grant_on_request(false);
  desktop::set_permission(desktop::Permission::ListenEvent, false);
  desktop::clear_program_calls();
  handle(worker::UiAction::Permissions);
  std::vector<desktop::ProgramCall> calls = desktop::program_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (desktop::ProgramCall{
                          "open", {"x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"}}));
  desktop::set_permission(desktop::Permission::ListenEvent, true);
  desktop::set_grant_on_request(true);
}

TEST_F(MenuSwitches, OpenLogAndPacksFolder) {
  ::setenv("HOME", fixture().dir.path().c_str(), 1);
  desktop::clear_program_calls();
  handle(worker::UiAction::OpenLog);
  handle(worker::UiAction::OpenPacks);
  // The path follows from HOME, which now points at the test's folder. The test creates no log
  // itself, yet expects the file to exist once the action has run.
  const std::string log = fixture().dir / ".local/state/quillmar/quillmar.log";
  EXPECT_TRUE(std::filesystem::exists(log));
  EXPECT_TRUE(std::filesystem::is_directory(fixture().dir / "packs"));
  std::vector<desktop::ProgramCall> calls = desktop::program_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (desktop::ProgramCall{"open", {"-t", log}}));
  EXPECT_EQ(calls[1], (desktop::ProgramCall{"open", {fixture().dir / "packs"}}));
}

TEST_F(MenuSwitches, TheEndOfARunAction) {
  struct Case {
    const char* name;
    runner::RunOutcome outcome;
    std::string overlay;
    // A successful run leaves the tooltip alone, so that case expects the "before" set at the
    // start of each round, with the program's name in front.
    std::string tooltip;  // empty: unchanged
  };
  // Option before Command here, the reverse of the order in the status line.
  const std::string sym = "\u2325\u2318";
  const Case cases[] = {
      {"exit 0", runner::Exited{0}, "\u2713 " + sym + " dep", ""},
      {"exit 3", runner::Exited{3}, "\u2717 " + sym + " dep \u2014 exit 3", "quillmar \u2014 " + sym + " dep: exit 3"},
      {"killed", runner::Exited{std::nullopt}, "\u2717 " + sym + " dep \u2014 killed",
       "quillmar \u2014 " + sym + " dep: killed"},
      {"timed out", runner::TimedOut{}, "\u2717 " + sym + " dep \u2014 timed out",
       "quillmar \u2014 " + sym + " dep: timed out"},
      {"not started", runner::RunError{"ulk not found (bundle or PATH)"},
       "\u2717 " + sym + " dep \u2014 ulk not found (bundle or PATH)",
       "quillmar \u2014 " + sym + " dep: ulk not found (bundle or PATH)"},
  };
  for (const Case& c : cases) {
    mac::ui::set_tooltip("before");
    pump();
    // The message is passed directly because handle() builds only Ui messages.
    worker::WorkerContext context;
    worker::handle_message(context, worker::msg::RunFinished{runner::RunResult{"dep", "", c.outcome, 12.5}});
    pump();
    EXPECT_EQ(desktop::overlay_paints().back().text, c.overlay) << c.name;
    EXPECT_EQ(desktop::status_item_view().tooltip, c.tooltip.empty() ? "quillmar \u2014 before" : c.tooltip) << c.name;
  }
}

}  // namespace
