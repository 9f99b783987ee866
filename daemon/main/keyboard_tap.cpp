#include "daemon/main/keyboard_tap.h"

namespace main_ {

// The keyboard module's `mac::app::start_tap` is not part of this build yet.
std::optional<std::string> start_keyboard_tap() { return std::string("keyboard tap not built"); }

}  // namespace main_
