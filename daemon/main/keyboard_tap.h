// The one place the daemon's start-up reaches the keyboard tap: linking it to the shared state
// (before application switches are observed, since that observer feeds the typed text through the
// same links), and starting it.
#pragma once

#include <optional>
#include <string>

namespace main_ {

// Links the tap to the State's chord state, typed text and worker channel, and to the tap
// guard's flag, counters and notes. Once, after `state::init`.
void link_keyboard_tap();

// None when the tap runs, else the failure text.
std::optional<std::string> start_keyboard_tap();

}  // namespace main_
