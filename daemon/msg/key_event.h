// A keyboard or mouse event as the tap reads it, and the numbers the tap and the poster agree on:
// the platform's event types, the tap's event mask and the marker on the program's own events.
#pragma once

#include <cstdint>
#include <string_view>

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

}  // namespace keys
