// What a click on a status-menu item means: an action for the worker (with its argument), the
// Doctor window or the web site, which the menu handles itself, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "daemon/msg/worker.h"

namespace ui {

struct OpenDoctor {};
struct OpenSite {};
struct Ignore {};
using MenuClick = std::variant<Ignore, OpenDoctor, OpenSite, worker::msg::Ui>;

// Ids are compared byte for byte; "secrets" locks an unlocked vault and unlocks a locked one,
// whatever the label said when it was clicked.
MenuClick menu_click(std::string_view id, bool vault_unlocked);

}  // namespace ui
