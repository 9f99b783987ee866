// The status menu's calls that the daemon core makes from other threads. Each only posts work to
// the main queue and never waits. This build has the application loop but not the status menu
// yet: until the menu module gives them their bodies, these post nothing, and the overlay's paint
// job only takes the pending message.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "daemon/state/packs.h"

namespace mac::ui {

// "quillmar — {}" as the status item's tooltip.
void set_tooltip(const std::string& text);
// A passing status line, cleared 3 s later.
void flash_status(const std::string& text);
// The user's pause as the menu shows it.
void set_paused(bool paused);
// The keyboard tap's start failure (none: the tap runs).
void set_tap_error(std::optional<std::string> error);
// Redraws the menu (the tap guard calls it after an automatic pause).
void refresh_async();
// The Packs submenu and the configuration's state (chord count or load error).
void rebuild_packs(std::vector<state::PackEntry> packs, state::MenuStatus status);
// Opens the configuration in the user's editor.
void edit_config();
// Runs the system's `open` with these arguments, without waiting.
void open(std::vector<std::string> args);
void unlock_dialog();
void choose_config_folder();
// Queues the overlay's paint job on the main thread.
void post_overlay_paint();

}  // namespace mac::ui
