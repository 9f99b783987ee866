// The status menu as plain data: the items as built, and the live parts (status line, Pause or
// Resume, what is enabled, the secrets line, super-key checkmarks, the icon's warning) computed
// from the menu's inputs. The menu adapter copies the result onto the status item.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/msg/key_buffer.h"
#include "daemon/config/packs.h"

namespace ui {

struct MenuNode {
  std::string id;  // items without an id of their own get a generated one that nothing acts on
  std::string label;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  std::vector<MenuNode> submenu;
  bool operator==(const MenuNode&) const = default;
};

// The super combinations offered, in menu order.
inline constexpr std::array<std::string_view, 3> SUPER_CHOICES{"cmd+alt", "ctrl+alt", "cmd+ctrl"};

// The product's web site, a setting of the build; the menu names its host.
inline constexpr std::string_view SITE_ADDRESS = "https://halvern.com/quillmar";
inline constexpr std::string_view SITE_HOST = "halvern.com";

// What the live parts of the menu are computed from.
struct MenuInputs {
  std::optional<std::string> tap_error;    // the keyboard tap's last start failure
  bool auto_paused = false;                // paused by the tap guard
  std::optional<std::string> status_text;  // a passing status text
  bool paused = false;                     // paused from the menu
  state::MenuStatus config_state = std::size_t{0};
  config::Mods super;                        // the tap's required super modifiers
  bool vault_file = false;                 // secrets.qmv exists beside the configuration
  bool vault_unlocked = false;
};

struct StatusLine {
  std::string text;
  bool warning = false;
};

// The first line of the menu: the first rule that applies (tap error, automatic pause, passing
// status, pause, chord count, configuration error).
StatusLine status_line(const MenuInputs& inputs);

// The status item shows the warning icon: the status rule warns, or the configuration has an error.
bool icon_warning(const MenuInputs& inputs);

// The whole menu as built, before its first refresh; the Packs submenu is empty.
std::vector<MenuNode> built_menu();

// Sets every live part of `menu` (as made by built_menu) from the inputs.
void refresh(std::vector<MenuNode>& menu, const MenuInputs& inputs);

// A pack row's label: the text's last "/" component without trailing ".yml", then ".yaml".
std::string pack_label(std::string_view text);

// The Packs submenu's items for these rows; rows whose text holds a line break are left out.
std::vector<MenuNode> packs_submenu(const std::vector<state::PackEntry>& packs);

// Replaces the Packs submenu's items.
void set_packs(std::vector<MenuNode>& menu, const std::vector<state::PackEntry>& packs);

// "quillmar — {}" as the status item's tooltip: the text made one line, at most 60 characters.
std::string tooltip(const std::string& text);

// The item with this id at any depth; none when there is none.
MenuNode* find(std::vector<MenuNode>& menu, std::string_view id);

}  // namespace ui
