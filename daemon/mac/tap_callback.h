// The tap's callback and the handle it re-enables the tap with. It runs on `qm-tap` for every event
// of the tap's mask, on the system's event path: it never blocks (the chord state and the typed
// text are only try-locked, messages are sent without waiting) and it measures its own running time.
#pragma once

#include <cstdint>
#include <optional>

#include "desktop/event.h"

namespace mac::app {

// The event to pass on, or none to swallow it.
std::optional<desktop::Event> tap_callback(std::uint32_t type, const desktop::Event& event);

// Set once by the tap thread when the tap exists; never cleared.
void publish_tap_handle(desktop::TapId tap);
desktop::TapId tap_handle();

}  // namespace mac::app
