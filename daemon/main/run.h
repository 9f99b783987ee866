// The last step of the daemon's start-up: the main thread becomes the user interface's and never
// comes back.
#pragma once

namespace ui {

// Must run on the main thread (stops the program with "ui::run on main thread" otherwise): makes
// the process a menu-bar accessory, builds the status item with its menu, asks for the first fill
// of the Packs submenu and runs the application loop.
[[noreturn]] void run();

}  // namespace ui
