// The label of a super combination in the menu and the worker's "Super key: {}" status text.
#pragma once

#include <string>
#include <string_view>

namespace mac::ui {

// The symbols of the parts in the order written ("⌘" cmd, "⌥" alt, "⌃" ctrl; any other part gives
// nothing), two blanks and the combination in parentheses: "⌘⌥  (cmd+alt)".
std::string super_label(std::string_view combination);

}  // namespace mac::ui
