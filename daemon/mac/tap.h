// The keyboard tap: one active event tap that sees every key, modifier change and mouse-button
// press of the login, owned by the thread `qm-tap`, whose callback hands each event to the handlers
// the daemon installed (keys/tap_handlers.h: they recognise chords and report them to the
// worker). It starts once per process and then runs until the process ends.
#pragma once

#include "core/result.h"

namespace mac::app {

inline constexpr const char* TAP_ACCESS_ERROR =
    "keyboard access not granted (System Settings → Privacy & Security → Accessibility and Input Monitoring)";
inline constexpr const char* TAP_MAIN_THREAD_ERROR = "event tap must not run on the main thread";
inline constexpr const char* TAP_NOT_LINKED_ERROR = "keyboard tap started before the shared state was linked";

// Starts the tap thread and waits for the tap to run; success at once when it already runs. A tap
// that exists but was disabled (keyboard access taken away) is enabled again, and fails with the
// access error while access is still missing. Calls are serialised, and only the first success
// creates a tap. Needs the handlers installed first (set_tap_links() in keys/tap_links.h).
qm::Result<void> start_tap();

// Thread body: up to 120 rounds of one second's sleep and a start_tap(); the first success sends
// TapStarted to the worker. Started when the user asks for permissions from the menu.
void tap_retry();

// Thread body: one start_tap(), then TapStarted with its result.
void tap_start_once();

// Run every second by the tap guard: a tap that was started but is now disabled is enabled again
// (start_tap); the worker hears TapStarted when the tap stops running and when it runs again.
void check_tap_health();

// Whether the tap runs (it exists and is enabled).
bool tap_running();

}  // namespace mac::app
