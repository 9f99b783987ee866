// The menu's actions and the messages that are not the keyboard's: pause, reload, the vault's
// unlock and lock, quit, and the keyboard tap's start result. The pack and super-key switches and
// the permission request are in menu_switches.cpp.
#include <chrono>
#include <fmt/format.h>
#include <sys/stat.h>
#include <thread>

#include "core/vault/key_store.h"
#include "core/vault/secret_bytes.h"
#include "daemon/log/rotate.h"
#include "daemon/log/send.h"
#include "daemon/log/text_log.h"
#include "daemon/log/writer.h"
#include "daemon/doctor/window.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/ui.h"
#include "daemon/worker/end_daemon.h"
#include "daemon/state/overlay_show.h"
#include "daemon/state/state.h"
#include "daemon/state/vault_state.h"
#include "daemon/tapguard/counters.h"
#include "daemon/ui/editor.h"
#include "daemon/config/vault_file.h"
#include "daemon/state/unlock.h"
#include "daemon/worker/handle.h"
#include "daemon/worker/menu_switches.h"
#include "daemon/worker/reload.h"

namespace worker {
namespace {

void pause_or_resume() {
  // The click stopped the typing of the chord in hand (and of chords behind it); from now on
  // what fires is typed again (or not at all while paused).
  mac::inject::clear_stop();
  state::State& state = state::get();
  const char* word;
  if (tapguard::auto_paused.load()) {
    tapguard::resume_count.fetch_add(1);
    if (tapguard::auto_paused.exchange(false)) log_::append_text("auto_resume", "");
    std::lock_guard lock(state.tap.mutex);
    state.tap.value.paused = false;
    word = "resume";
  } else {
    std::lock_guard lock(state.tap.mutex);
    state.tap.value.paused = !state.tap.value.paused;
    word = state.tap.value.paused ? "pause" : "resume";
  }
  log_::send(log_::Detail{word, ""});
  mac::ui::set_paused(std::string_view(word) == "pause");
}

void reload_from_menu() {
  reload_and_report();
  state::State& state = state::get();
  std::size_t count = state.current()->order.size();
  bool failed;
  {
    std::lock_guard lock(state.last_error.mutex);
    failed = state.last_error.value.has_value();
  }
  if (!failed) mac::ui::flash_status(fmt::format("Reloaded \u00b7 {} chords", count));
}

void show_errors() {
  state::State& state = state::get();
  std::optional<std::string> error;
  {
    std::lock_guard lock(state.last_error.mutex);
    error = state.last_error.value;
  }
  if (error) overlay::show(overlay::msg::Notice{*error});
  mac::ui::edit_config();
}

void open_log() {
  std::string path = log_::json_log_path();
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    log_::create_log_folder(path);
    log_::append_line(path, "");
  }
  mac::ui::open(ui::open_args({"-t"}, path));
}

void open_packs() {
  std::filesystem::path folder = std::filesystem::path(state::get().config_path).parent_path() / "packs";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  mac::ui::open(ui::open_args({}, folder.string()));
}

void lock_secrets() {
  state::State& state = state::get();
  // While the kept key stays, the next reload would open the vault again: nothing is locked then.
  auto removed = state.key_store->remove(vault::key_store_account(cli::vault_path(state.config_path)));
  if (!removed) {
    std::string text = fmt::format("lock failed: {}", removed.error());
    mac::ui::set_tooltip(text);
    overlay::show(overlay::msg::Notice{text});
    return;
  }
  state::set_vault(nullptr);
  reload_and_report();
  mac::ui::flash_status("Secrets locked");
}

}  // namespace

void on_ui(Frame&, const msg::Ui& message) {
  switch (static_cast<UiAction>(message.kind)) {
    case UiAction::Pause: return pause_or_resume();
    case UiAction::Edit: return mac::ui::edit_config();
    case UiAction::Reload: return reload_from_menu();
    case UiAction::Errors: return show_errors();
    case UiAction::OpenLog: return open_log();
    case UiAction::OpenPacks: return open_packs();
    case UiAction::ChooseConfigFolder: return mac::ui::choose_config_folder();
    case UiAction::UnlockSecrets: return mac::ui::unlock_dialog();
    case UiAction::LockSecrets: return lock_secrets();
    case UiAction::Quit: main_::end_daemon(0);
    case UiAction::TogglePack: return toggle_pack(message.arg);
    case UiAction::SetSuper: return set_super(message.arg);
    case UiAction::Permissions: return grant_permissions();
  }
  // No other code is ever sent; one that arrives anyway is ignored.
}

void on_unlock(Frame&, msg::Unlock& message) {
  state::State& state = state::get();
  auto unlocked = state::unlock_vault(*state.key_store, cli::vault_path(state.config_path), message.passphrase);
  vault::wipe(message.passphrase);
  if (!unlocked) {
    std::string text = fmt::format("unlock failed: {}", unlocked.error());
    mac::ui::set_tooltip(text);
    overlay::show(overlay::msg::Notice{text});
    return;
  }
  vault::set_path(*unlocked, cli::vault_path(state.config_path));
  state::set_vault(std::make_shared<const vault::Vault>(std::move(*unlocked)));
  reload_and_report();
  mac::ui::flash_status("Secrets unlocked");
}

void on_reload(Frame&) { reload_and_report(); }

void on_tap_started(Frame&, const msg::TapStarted& message) {
  mac::ui::set_tap_error(message.error);
  // A Doctor window left open says "ready" until it looks again.
  if (message.error) mac::doctor::refresh_window();
}

}  // namespace worker
