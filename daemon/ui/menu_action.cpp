/*
 * Maps a clicked item's id to its meaning in two stages: a table for ids that need no argument,
 * then checks for the ids the menu handles itself, the vault toggle and the two prefixes that
 * carry an argument.
 */
#include "daemon/ui/menu_action.h"

#include <array>
#include <utility>

namespace ui {
namespace {

using worker::UiAction;

// perms and perms2 share an action but need separate ids, because find stops at the first match.
constexpr std::array<std::pair<std::string_view, UiAction>, 10> PLAIN{{
    {"pause", UiAction::Pause},
    {"edit", UiAction::Edit},
    {"reload", UiAction::Reload},
    {"errors", UiAction::Errors},
    {"log", UiAction::OpenLog},
    {"packs-open", UiAction::OpenPacks},
    {"perms", UiAction::Permissions},
    {"perms2", UiAction::Permissions},
    {"cfgdir", UiAction::ChooseConfigFolder},
    {"quit", UiAction::Quit},
}};

worker::msg::Ui action(UiAction kind, std::string_view arg = {}) {
  return worker::msg::Ui{static_cast<std::uint64_t>(kind), std::string(arg)};
}

}  // namespace

MenuClick menu_click(std::string_view id, bool vault_unlocked) {
  for (const auto& [name, kind] : PLAIN)
    if (id == name) return action(kind);
  if (id == "site") return OpenSite{};
  if (id == "doctor") return OpenDoctor{};
  if (id == "secrets") return action(vault_unlocked ? UiAction::LockSecrets : UiAction::UnlockSecrets);
  if (id.starts_with("super:")) return action(UiAction::SetSuper, id.substr(6));
  // "pack:a.yml" sends "a.yml"; 5 is the length of the prefix.
  if (id.starts_with("pack:")) return action(UiAction::TogglePack, id.substr(5));
  return Ignore{};
}

}  // namespace ui
