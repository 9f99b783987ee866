// A keyboard or mouse event as the tap reads it, and the numbers the tap, the poster and the
// typed-text feed agree on: the platform's event types, the tap's event mask, the marker on the
// program's own events and the typed-text buffer's commands.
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

// The commands fed to the typed-text buffer beside characters (keys/typed_feed.h), just above the
// Unicode range.
inline constexpr char32_t TYPED_DELETE_LAST = 0x110000;  // Delete typed outside a chord
inline constexpr char32_t TYPED_RESET_KEY = 0x110001;    // Return, Escape, a shortcut, a key without a character
inline constexpr char32_t TYPED_RESET_APP = 0x110002;    // another application became active
inline constexpr char32_t TYPED_RESET_CLICK = 0x110003;  // a mouse button went down

}  // namespace keys
