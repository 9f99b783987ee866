// The menu's actions that change the configuration file or the keyboard access: switching a pack
// on or off, choosing the super key, and asking for the permissions the keyboard tap needs. The
// file changes are written like every change the program makes (hand edits recorded first, an
// atomic replace under the configuration's lock, the change recorded with the source "app") and
// then reloaded; they are not rolled back, a reload that fails keeps the last good configuration.
#pragma once

#include <string>

namespace worker {

// Switches the `include:` entry `pack` (as the Packs submenu names it) on when it is off or
// missing, else off. Names that are empty or hold a line break are left alone.
void toggle_pack(const std::string& pack);

// Makes `combination` (one of the menu's three) the `super:` setting; "Super key: {}" is flashed
// only when the changed configuration loads.
void set_super(const std::string& combination);

// Requests listen and post access, opens the Input Monitoring settings and retries the keyboard
// tap in the background.
void grant_permissions();

}  // namespace worker
