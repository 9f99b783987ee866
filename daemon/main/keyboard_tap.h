// The one place the daemon's start-up starts the keyboard tap: none when the tap runs, else the
// failure text.
#pragma once

#include <optional>
#include <string>

namespace main_ {

std::optional<std::string> start_keyboard_tap();

}  // namespace main_
