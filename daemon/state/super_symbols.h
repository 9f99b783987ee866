// The symbols of a configuration's super modifiers, put before chord keys in the overlay, the
// tooltip and the status line.
#pragma once

#include <string>

#include "core/config/config.h"

namespace state {

// "⌃" ctrl, "⌥" alt, "⇧" shift, "⌘" cmd, each when present, in that order, no separator.
std::string super_symbols(const config::Config& config);

}  // namespace state
