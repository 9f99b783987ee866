// The daemon's modal dialogs: the configuration-folder panel with the thread that adopts the chosen
// folder and restarts the daemon, the vault passphrase, `${input}` prompts and the details alert.
// Each runs as a main-queue job and first brings the daemon (an accessory without a Dock icon) to
// the front, over the application the user was typing in.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/sys/process.h"
#include "core/vault/secret_bytes.h"
#include "daemon/log/send.h"
#include "daemon/mac/ui.h"
#include "daemon/base/exit.h"
#include "daemon/state/overlay_show.h"
#include "daemon/config/paths.h"
#include "daemon/state/state.h"
#include "daemon/ui/config_folder.h"
#include "desktop/application.h"
#include "desktop/dialogs.h"
#include "desktop/run_loop.h"

namespace mac::ui {
namespace {

std::optional<std::string> own_executable() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  return path;
}

// Body of the adopting thread: it either ends the process (the new daemon takes over) or ends
// itself after one tooltip report.
void adopt_config_folder(const std::string& folder) {
  pthread_setname_np(pthread_self(), "qm-adopt");
  state::State& state = state::get();
  if (auto problem = ::ui::adopt_folder(folder, state.config_path, state.current()->files, state::config_dir_file_path())) {
    set_tooltip(*problem);
    overlay::show(overlay::msg::Notice{*problem});
    return;
  }
  log_::send(log_::Detail{"config_dir", "changed"});
  if (auto program = own_executable()) {
    sys::Command command;
    command.program = *program;
    command.args = {"run"};
    command.env_set = {{"QUILLMAR_RESTART", "1"}};
    command.out = sys::Stdio::Inherit;
    command.err = sys::Stdio::Inherit;
    if (sys::spawn(command)) {
      // The new daemon waits for the single-instance lock that this exit lets go.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      main_::exit_from_thread(0);
    }
  }
  set_tooltip("folder saved \u2014 restart quillmar to use it");
}

void run_choose_config_folder() {
  if (!desktop::is_main_thread()) return;
  desktop::activate_ignoring_other_apps();
  auto folder = desktop::run_open_panel("Folder for quillmar.yml (and packs/, secrets.qmv). A synced folder works.");
  if (!folder || folder->empty()) return;
  try {
    std::thread([folder = *folder] { adopt_config_folder(folder); }).detach();
  } catch (const std::exception&) {
    // Nothing was copied or saved.
    set_tooltip("cannot save the folder choice");
  }
}

// Set from the moment an unlock dialog is asked for until it has closed and the clicks that came in
// while it showed have been handled: one dialog at a time.
std::atomic<bool>& unlock_asked() {
  static auto* asked = new std::atomic<bool>(false);
  return *asked;
}

void run_unlock_dialog() {
  // Posted behind the jobs queued while the dialog showed (clicks on the secrets item among them).
  struct Done {
    ~Done() {
      desktop::post_main([] { unlock_asked().store(false); });
    }
  } done;
  if (!desktop::is_main_thread()) return;
  desktop::Alert alert;
  alert.message = "Unlock quillmar secrets";
  alert.informative = "Vault passphrase for secrets.qmv. The key is then kept in your login Keychain on this Mac.";
  alert.buttons = {"Unlock", "Cancel"};
  alert.field = desktop::Alert::Field::Secure;
  desktop::activate_ignoring_other_apps();
  desktop::AlertAnswer answer = desktop::run_alert(alert);
  std::string passphrase = std::move(answer.field_text);
  vault::wipe(answer.field_text);
  if (answer.button == 0 && !passphrase.empty()) {
    state::get().worker_tx.send(worker::msg::Unlock{std::move(passphrase)});  // a worker that is gone drops it
  }
  vault::wipe(passphrase);
}

std::optional<std::string> run_prompt(const std::string& prompt) {
  if (!desktop::is_main_thread()) return std::nullopt;
  desktop::Alert alert;
  alert.message = prompt.empty() ? "quillmar" : prompt;
  alert.buttons = {"OK", "Cancel"};
  alert.field = desktop::Alert::Field::Text;
  desktop::activate_ignoring_other_apps();
  desktop::AlertAnswer answer = desktop::run_alert(alert);
  if (answer.button != 0) return std::nullopt;
  return std::move(answer.field_text);
}

}  // namespace

void choose_config_folder() { desktop::post_main(run_choose_config_folder); }

void unlock_dialog() {
  if (unlock_asked().exchange(true)) return;  // one is asked for or showing already
  desktop::post_main(run_unlock_dialog);
}

bool unlock_dialog_pending() { return unlock_asked().load(); }

void prompt_input(std::string prompt, sys::OneshotSender<std::optional<std::string>> reply) {
  auto shared = std::make_shared<sys::OneshotSender<std::optional<std::string>>>(std::move(reply));
  desktop::post_main([prompt = std::move(prompt), shared] {
    std::move(*shared).send(run_prompt(prompt));  // a receiver that is gone drops it
  });
}

void show_alert(std::string text) {
  desktop::post_main([text = std::move(text)] {
    if (!desktop::is_main_thread()) return;
    desktop::Alert alert;
    alert.message = "Details";
    alert.informative = text;
    alert.buttons = {"OK"};
    desktop::run_alert(alert);
  });
}

}  // namespace mac::ui
