/*
 * Builds the status menu as a tree of nodes and keeps it current by looking nodes up by id.
 * built_menu lays out the tree; refresh then rewrites labels, enabled flags and checkmarks from
 * the inputs, while set_packs replaces the pack rows separately. The ids link the parts: refresh
 * finds nodes by them and menu_click turns them into actions, so an id changed here must change
 * there too.
 */
#include "daemon/ui/menu.h"

#include <fmt/format.h>

#include "core/config/build.h"
#include "daemon/ui/super_label.h"
#include "daemon/ui/overlay_text.h"

namespace ui {
namespace {

MenuNode item(std::string id, std::string label, bool enabled = true) {
  MenuNode node;
  node.id = std::move(id);
  node.label = std::move(label);
  node.enabled = enabled;
  return node;
}

MenuNode separator() {
  MenuNode node;
  node.separator = true;
  return node;
}

bool has_error(const MenuInputs& in) { return std::holds_alternative<std::string>(in.config_state); }

// Splits at each plus: for "cmd+alt" the first find gives 3, so "cmd" is taken and start becomes
// 4; the next find gives npos, and the rest, "alt", ends the loop.
config::Mods mods_of(std::string_view combination) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = combination.find('+', start);
    parts.emplace_back(combination.substr(start, plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return config::parse_super(parts);
}

}  // namespace

StatusLine status_line(const MenuInputs& in) {
  if (in.tap_error) return {fmt::format("\u26a0 {}", overlay::preview_line(*in.tap_error, 60)), true};
  // Both keyboard warnings come before status_text, so a passing text cannot hide them.
  if (in.auto_paused) return {"\u26a0 Paused: keyboard hook stalled \u2014 Resume to retry", true};
  if (in.status_text) return {*in.status_text, false};
  if (in.paused) return {"\u23f8 Paused", false};
  if (const auto* count = std::get_if<std::size_t>(&in.config_state))
    return {fmt::format("\u25cf Active \u00b7 {} chords", *count), false};
  return {"\u26a0 Config error \u2014 using last good", true};
}

// The second test matters when a pause or a passing text takes the line and hides a configuration
// error.
bool icon_warning(const MenuInputs& in) { return status_line(in).warning || has_error(in); }

std::vector<MenuNode> built_menu() {
  MenuNode packs = item("packs", "Packs");
  MenuNode settings = item("settings", "Settings");
  settings.submenu.push_back(item("settings-header", "Super key (hold, type, release)", false));
  // menu_click cuts off the prefix and sends the rest as the argument, so the id must hold the
  // exact combination.
  for (std::string_view combination : SUPER_CHOICES)
    settings.submenu.push_back(item(fmt::format("super:{}", combination), mac::ui::super_label(combination)));
  settings.submenu.push_back(separator());
  settings.submenu.push_back(item("cfgdir", "Config folder\u2026"));
  settings.submenu.push_back(item("perms2", "Keyboard access\u2026"));

  std::vector<MenuNode> menu;
  // Stays disabled, since refresh changes only its label.
  menu.push_back(item("status", "\u25cf Active", false));
  menu.push_back(item("perms", "Grant keyboard access\u2026", false));
  menu.push_back(separator());
  menu.push_back(item("pause", "Pause"));
  menu.push_back(item("edit", "Edit config\u2026"));
  menu.push_back(item("reload", "Reload"));
  menu.push_back(item("errors", "Show errors", false));
  menu.push_back(item("secrets", "Unlock secrets\u2026", false));
  menu.push_back(std::move(packs));
  menu.push_back(std::move(settings));
  menu.push_back(item("doctor", "Doctor\u2026"));
  menu.push_back(item("log", "Open log"));
  menu.push_back(item("tip", "Tip: fire login chords in the username field \u2014 {tab} moves to the password", false));
  menu.push_back(separator());
  menu.push_back(item("site", fmt::format("quillmar by halvern \u00b7 {}", SITE_HOST)));
  menu.push_back(item("quit", "Quit quillmar"));
  return menu;
}

void refresh(std::vector<MenuNode>& menu, const MenuInputs& in) {
  if (MenuNode* status = find(menu, "status")) status->label = status_line(in).text;
  for (std::string_view combination : SUPER_CHOICES)
    if (MenuNode* choice = find(menu, fmt::format("super:{}", combination)))
      choice->checked = mods_of(combination) == in.super;
  if (MenuNode* pause = find(menu, "pause")) pause->label = in.paused || in.auto_paused ? "Resume" : "Pause";
  if (MenuNode* errors = find(menu, "errors")) errors->enabled = has_error(in);
  if (MenuNode* perms = find(menu, "perms")) perms->enabled = in.tap_error.has_value();
  if (MenuNode* secrets = find(menu, "secrets")) {
    // A missing file outranks vault_unlocked, so the row is then disabled whatever that flag says.
    secrets->enabled = in.vault_file;
    secrets->label = !in.vault_file       ? "Secrets: none (secrets.qmv)"
                     : in.vault_unlocked ? "Lock secrets"
                                         : "Unlock secrets\u2026";
  }
}

// The .yml loop runs first and is not repeated: "x/a.yaml.yml" gives "a", but "a.yml.yaml" gives
// "a.yml".
std::string pack_label(std::string_view text) {
  std::size_t slash = text.rfind('/');
  std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  while (name.ends_with(".yml")) name.remove_suffix(4);
  while (name.ends_with(".yaml")) name.remove_suffix(5);
  return std::string(name);
}

std::vector<MenuNode> packs_submenu(const std::vector<state::PackEntry>& packs) {
  std::vector<MenuNode> items;
  for (const state::PackEntry& pack : packs) {
    if (pack.name.find_first_of("\r\n") != std::string::npos) continue;
    // The id keeps the full name, so packs whose shortened labels are the same still toggle
    // separately.
    MenuNode row = item("pack:" + pack.name, pack_label(pack.name));
    row.checked = pack.enabled;
    items.push_back(std::move(row));
  }
  // Also reached when every pack was skipped for a line break.
  if (items.empty()) items.push_back(item("packs-none", "No packs yet", false));
  items.push_back(separator());
  items.push_back(item("packs-open", "Open packs folder"));
  return items;
}

void set_packs(std::vector<MenuNode>& menu, const std::vector<state::PackEntry>& packs) {
  if (MenuNode* node = find(menu, "packs")) node->submenu = packs_submenu(packs);
}

std::string tooltip(const std::string& text) {
  return fmt::format("quillmar \u2014 {}", overlay::preview_line(text, 60));
}

// Searches depth first and gives the first match. The pointer goes into the vectors themselves, so
// adding or replacing items in them can leave it dangling.
MenuNode* find(std::vector<MenuNode>& menu, std::string_view id) {
  for (MenuNode& node : menu) {
    // Separators have an empty id, so without this test an empty id would find one.
    if (!node.separator && node.id == id) return &node;
    if (MenuNode* inner = find(node.submenu, id)) return inner;
  }
  return nullptr;
}

}  // namespace ui
