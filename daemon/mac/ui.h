// The user interface's side of the desktop: the status item and its menu, the overlay panel, the
// dialogs and the editor. Everything that touches the desktop runs on the main thread; the calls
// marked "any thread" only post work to the main queue (or the timer) and never wait.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/sys/channel.h"
#include "daemon/msg/overlay.h"
#include "daemon/msg/worker.h"
#include "daemon/ui/menu.h"

namespace mac::ui {

// ---- what the painters and dialogs read of the running daemon (links.cpp) ----

// The State sits above this room: when it is made it hands in how its parts are read, and the
// menu, the overlay and the dialogs read them through these entries only.
struct DaemonLinks {
  // The menu's inputs the State holds: the super modifiers, the tap guard's automatic pause,
  // whether secrets.qmv exists beside the configuration and whether the vault is unlocked.
  void (*menu_inputs)(::ui::MenuInputs& inputs) = nullptr;
  bool (*vault_unlocked)() = nullptr;
  std::size_t (*chord_count)() = nullptr;  // of the current configuration
  void (*send_to_worker)(::worker::WorkerMsg message) = nullptr;  // a worker that is gone drops it
  std::optional<overlay::OverlayMsg> (*take_overlay)() = nullptr;  // the newest queued message
  std::string (*super_symbols)() = nullptr;                       // of the current configuration
  // Thread body: adopts the chosen folder and restarts the daemon, or reports why it cannot.
  void (*adopt_config_folder)(const std::string& folder) = nullptr;
  // The configuration file to open, created from the starter text when missing.
  std::string (*config_to_edit)() = nullptr;
};

// Only the first call has an effect; the links live for the process.
void link_daemon(const DaemonLinks& links);
// The links; every entry null before link_daemon().
const DaemonLinks& daemon_links();

// ---- status menu (menu.cpp) ----

// Main thread: makes the status item with its menu (as built), its icon and the tooltip
// "quillmar", installs the click handler once, and fills the menu's record.
void install_ui();

// Any thread: "quillmar — {}" as the status item's tooltip (the text made one line, at most 60
// characters).
void set_tooltip(const std::string& text);
// Any thread: a passing status line, cleared 3 s later (whatever status shows then).
void flash_status(const std::string& text);
// Any thread: recompute the menu (the tap guard calls it after an automatic pause).
void refresh_async();
// Any thread: the user's pause as the menu shows it.
void set_paused(bool paused);
// Any thread: the keyboard tap's start failure (none: the tap runs).
void set_tap_error(std::optional<std::string> error);
// Any thread: the Packs submenu and the configuration's state (chord count or load error).
void rebuild_packs(std::vector<state::PackEntry> packs, state::MenuStatus status);

// What the Doctor item opens (the Doctor window, which sits above this room); handed in before
// install_ui. Without it, the item does nothing.
void set_open_doctor(std::function<void()> open);

// Main thread: one click on a menu item, by its id.
void on_menu_event(const std::string& id);

// ---- overlay (overlay.cpp) ----

// Any thread: queues the overlay's paint job on the main thread.
void post_overlay_paint();
// Any thread: asks `qm-caret` (started on the first call) to read the caret position now, so
// that the overlay can be placed below it without waiting for the front application.
void request_caret();

// ---- dialogs (dialogs.cpp) ----

// Any thread: the folder panel; a chosen folder is adopted on a thread of its own, which then
// restarts the daemon (or reports through the tooltip).
void choose_config_folder();
// Any thread: the passphrase dialog; Unlock with a passphrase sends WorkerMsg::Unlock. One at a
// time: asked again while one is asked for or showing, it does nothing.
void unlock_dialog();
// Any thread: whether an unlock dialog is asked for or showing (clicks on the secrets item made
// meanwhile are dropped).
bool unlock_dialog_pending();
// Any thread: asks the prompt in a dialog; exactly one answer goes back on `reply` (none when
// cancelled).
void prompt_input(std::string prompt, sys::OneshotSender<std::optional<std::string>> reply);
// Any thread: the plain "Details" alert.
void show_alert(std::string text);

// ---- editor (editor.cpp) ----

// Any thread: opens the configuration (created first when missing) in the user's editor.
void edit_config();
// Any thread: runs the desktop's `open` with these arguments, without waiting.
void open(std::vector<std::string> args);

}  // namespace mac::ui
