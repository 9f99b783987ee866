// The tap's callback and the handle it re-enables the tap with. It runs on `qm-tap` for every event
// of the tap's mask, on the system's event path: it reads the event and hands it to what the daemon
// installed (keys/tap_handlers.h), which never blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "daemon/msg/key_event.h"
#include "desktop/event.h"

namespace mac::app {

// The event to pass on, or none to swallow it. An event that comes before the handlers are
// installed passes.
std::optional<desktop::Event> tap_callback(std::uint32_t type, const desktop::Event& event);

// Set once by the tap thread when the tap exists; never cleared.
void publish_tap_handle(desktop::TapId tap);
desktop::TapId tap_handle();

// Enables the tap again after the system disabled it (a tap-disabled notice); nothing before the tap exists.
void reenable_tap();

// What the tap, the typed-text feed and the tap's start do with what they read: the daemon's code
// above this room, installed when the tap is linked to the shared state (keys/tap_links.h).
struct TapHandlers {
  bool (*on_event)(const keys::TapEvent& event) = nullptr;  // true: swallow the event
  void (*on_typed)(char32_t code) = nullptr;
  void (*on_started)(std::optional<std::string> error) = nullptr;  // none: the tap runs
};

// Only the first call has an effect; the handlers live for the process.
void set_tap_handlers(const TapHandlers& handlers);
// The handlers, or null before set_tap_handlers().
const TapHandlers* tap_handlers();

}  // namespace mac::app
