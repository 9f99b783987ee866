// The menu's actions that change the configuration file or the keyboard access: switching a pack
// on or off, choosing the super key, and asking for the permissions the keyboard tap needs. The
// file changes go through the command line's write transaction (under the configuration's lock,
// hand edits recorded first, an atomic replace, rolled back when the whole configuration would not
// load, the change recorded with the source "app") and are then reloaded. A change that cannot be
// made shows a notice and leaves the file as it was.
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
