// The chord recogniser: what the keyboard tap does with one event, as plain code over the tap
// state. The tap adapter (mac/tap_callback.cpp) reads the event, calls screen(), and for the events
// that need the chord state try-locks it and calls decide(); the verdict says whether the event is
// swallowed, which message goes to the worker and what the typed-text buffer is fed, all of which
// the adapter carries out after the lock is released.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "daemon/keys/tap_state.h"
#include "daemon/msg/worker.h"

namespace keys {

// Event types, numbered as the platform numbers them.
inline constexpr std::uint32_t EVENT_LEFT_MOUSE_DOWN = 1;
inline constexpr std::uint32_t EVENT_RIGHT_MOUSE_DOWN = 3;
inline constexpr std::uint32_t EVENT_KEY_DOWN = 10;
inline constexpr std::uint32_t EVENT_KEY_UP = 11;
inline constexpr std::uint32_t EVENT_FLAGS_CHANGED = 12;
inline constexpr std::uint32_t EVENT_OTHER_MOUSE_DOWN = 25;
inline constexpr std::uint32_t EVENT_TAP_DISABLED_BY_TIMEOUT = 0xFFFFFFFE;
inline constexpr std::uint32_t EVENT_TAP_DISABLED_BY_USER = 0xFFFFFFFF;

// The events the tap asks for: the three mouse-button downs, key down and up, flags changed.
inline constexpr std::uint64_t TAP_EVENT_MASK = 0x2001c0a;

// Written into the source user-data field of every event the program posts, so that the tap lets
// its own typing through untouched ("qmky").
inline constexpr std::int64_t OWN_EVENT_MARKER = 0x716d6b79;

// One event as the tap reads it. keycode and autorepeat are zero for types other than key events.
struct TapEvent {
  std::uint32_t type = EVENT_KEY_DOWN;
  std::uint64_t flags = 0;
  std::uint16_t keycode = 0;
  bool autorepeat = false;
  std::int64_t user_data = 0;
  std::u16string_view text;  // the key event's Unicode string
};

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
