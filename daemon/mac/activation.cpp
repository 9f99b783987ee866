/*
 * Empties the typed-text buffer, under its own mutex, each time the desktop reports that an
 * application was activated.
 */
#include "daemon/mac/activation.h"

#include "desktop/apps.h"
#include "daemon/state/state.h"

namespace mac::app {

void observe_activation() {
  desktop::observe_activation([](const desktop::AppInfo&) {
    state::State& state = state::get();
    std::lock_guard lock(state.typed.mutex);
    subject::clear_typed(state.typed.value);
  });
}

}  // namespace mac::app
