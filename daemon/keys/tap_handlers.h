// What the keyboard tap does with what it reads, as the daemon's own code: the tap's callback and
// the application-switch observer (mac/tap_callback.h, mac/typed.h) hand their events here once the
// tap is linked to the shared state (tap_links.h). Everything here runs on the system's event path:
// it never blocks (the chord state and the typed text are only try-locked, messages are sent
// without waiting) and the callback measures its own running time.
#pragma once

#include <optional>
#include <string>

#include "daemon/msg/key_event.h"

namespace keys {

// One event of the tap's mask: recognised under the chord state's try-lock (keys/recognise.h), its
// message sent, its typed code fed, its running time binned; true when it is swallowed.
bool on_tap_event(const TapEvent& event);

// Feeds one code to the typed-text buffer (a character or one of the typed_feed.h commands).
void on_typed(char32_t code);

// Tells the worker that the tap started (none) or why it did not.
void on_tap_started(std::optional<std::string> error);

}  // namespace keys
