// Reloading the configuration on the worker thread: a configuration that loads is published (with
// the vault that is open now as its secret source); one that does not keeps the last good one
// running and becomes the last error.
#pragma once

#include <cstddef>

#include "core/result.h"
#include "daemon/config/packs.h"

namespace worker {

// The new chord count, or the load error's text.
qm::Result<std::size_t> reload_config();

// Reloads; a failure is shown as "quillmar.yml: {} — still using last good config"; the Packs
// menu is refreshed either way.
void reload_and_report();

}  // namespace worker

namespace state {

// Posts the pack rows and `status` to the menu.
void refresh_packs_menu(MenuStatus status);

}  // namespace state
