// What the control tool's `show` prints: the desktop as a person would see it now (the front
// application, its focused text with the selection or caret, every window front first, the
// clipboard, the status item and overlay, a dialog with its answers queued, the switches), or
// with `programs` the system programs run so far.
#pragma once

#include <string>

namespace desktop {

std::string describe_desktop();
std::string describe_programs();

}  // namespace desktop
