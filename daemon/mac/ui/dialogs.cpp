// The daemon's modal dialogs: the configuration-folder panel with the thread that adopts the chosen
// folder (its body is the daemon's: see DaemonLinks), the vault passphrase, `${input}` prompts and the details alert.
// Each runs as a main-queue job and first brings the daemon (an accessory without a Dock icon) to
// the front, over the application the user was typing in.
#include <atomic>
#include <thread>

#include "core/vault/secret_bytes.h"
#include "daemon/mac/ui.h"
#include "desktop/application.h"
#include "desktop/dialogs.h"
#include "desktop/run_loop.h"

namespace mac::ui {
namespace {

void run_choose_config_folder() {
  if (!desktop::is_main_thread()) return;
  desktop::activate_ignoring_other_apps();
  auto folder = desktop::run_open_panel("Folder for quillmar.yml (and packs/, secrets.qmv). A synced folder works.");
  if (!folder || folder->empty()) return;
  try {
    std::thread([folder = *folder] { daemon_links().adopt_config_folder(folder); }).detach();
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
    daemon_links().send_to_worker(worker::msg::Unlock{std::move(passphrase)});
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
