// The chord recogniser: what the keyboard tap does with one event, as plain code over the tap
// state. The tap's handler (keys/tap_handlers.cpp) takes the event, calls screen(), and for the events
// that need the chord state try-locks it and calls decide(); the verdict says whether the event is
// swallowed, which message goes to the worker and what the typed-text buffer is fed, all of which
// the handler carries out after the lock is released.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "daemon/keys/tap_state.h"
#include "daemon/msg/key_event.h"
#include "daemon/msg/worker.h"

namespace keys {

// What the tap's slow-callback notes and busy counts call each run.
enum class EventKind : std::uint8_t { Disabled, Own, Click, KeyDown, KeyUp, Flags, Other, Busy };
const char* kind_name(EventKind kind);  // "disabled", "own", "click", "key_down", ...

struct Verdict {
  EventKind kind = EventKind::Other;
  bool swallow = false;
  std::optional<worker::WorkerMsg> message;  // sent after the lock is released
  std::optional<char32_t> typed;             // fed to the typed-text buffer after the message
  const char* disabled_why = nullptr;        // "user" or "timeout" for a disabled notice
};

// The steps that need no chord state: the tap-disabled notices (re-enable, report, pass), the
// program's own events (pass) and mouse-button downs (feed the click code, pass). None: the event
// needs the chord state.
std::optional<Verdict> screen(const TapEvent& event);

// The verdict for an event that needs the chord state, with the state's lock held. `at` is when
// the callback began (the release instant of a fired chord). While auto-paused, key downs pass
// untouched and modifier changes change the state without sending anything.
Verdict decide(TapState& state, const TapEvent& event, bool auto_paused, worker::Instant at);

// The verdict when the chord state was busy: pass, nothing sent, nothing fed.
Verdict busy();

// Every modifier `super` requires is down in the flags (others may be up or down).
bool super_held(std::uint64_t flags, const Mods& super);

}  // namespace keys
