// The hardware keyboard and mouse of the simulated desktop: the modifiers held down, and the event
// factory that makes key and mouse events as the platform does from a keycode (modifier keys make
// flags-changed events; other keys carry their US-layout text unless a text is given).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/event.h"

namespace desktop {

constexpr std::uint64_t kFlagAlphaShift = 0x10000;   // caps lock
constexpr std::uint64_t kFlagSecondaryFn = 0x800000;  // fn
constexpr std::uint64_t kModifierFlags = kFlagShift | kFlagControl | kFlagAlternate | kFlagCommand;

// Keycodes of the keys the text views move the caret with, and forward delete.
constexpr std::uint16_t kKeyForwardDelete = 117;
constexpr std::uint16_t kKeyHome = 115;
constexpr std::uint16_t kKeyEnd = 119;
constexpr std::uint16_t kKeyPageUp = 116;
constexpr std::uint16_t kKeyPageDown = 121;
constexpr std::uint16_t kKeyArrowLeft = 123;
constexpr std::uint16_t kKeyArrowRight = 124;
constexpr std::uint16_t kKeyArrowDown = 125;
constexpr std::uint16_t kKeyArrowUp = 126;

// The flag a modifier key (keycodes 54 to 63) sets while it is down; none for other keys.
std::optional<std::uint64_t> modifier_flag(std::uint16_t keycode);

// The text a key types on the US layout (shift for the shifted character), as the platform's
// keyboard translation gives it: letters, digits and punctuation, and control characters for
// Return (13), Tab (9), Delete (8), Escape (27), forward delete (127), the arrows (28 to 31),
// Home (1), End (4), Page Up (11), Page Down (12) and keypad Enter (3). Empty for other keys.
std::u16string us_layout_text(std::uint16_t keycode, bool shift);

// A key event as the platform makes it for this keycode: a modifier key gives a flags-changed
// event whose flags are `flags` with the key's own flag set (down) or cleared (up); any other key
// a key-down or key-up with `flags` and `text`, or the key's US-layout text when none is given.
Event make_key_event(std::uint16_t keycode, bool down, std::uint64_t flags,
                     std::optional<std::u16string> text = std::nullopt, bool autorepeat = false);

enum class MouseButton { Left, Right, Other };
Event make_mouse_down_event(MouseButton button, std::uint64_t flags);

// The modifiers held down on the hardware keyboard; every hardware key event carries them.
std::uint64_t held_flags();
// Presses and releases modifier keys until exactly `flags` are held, one flags-changed event a
// key, posted at the hardware location (releases first, then presses, in the order command,
// option, control, shift).
void hold_flags(std::uint64_t flags);
// A key pressed or released on the hardware: made by the factory with the held modifiers (and
// `extra_flags`), posted at the hardware location. A modifier key changes what is held.
void press_hardware_key(std::uint16_t keycode, bool down, std::uint64_t extra_flags = 0,
                        std::optional<std::u16string> text = std::nullopt, bool autorepeat = false);
// A mouse button pressed on the hardware, posted at the hardware location with the held modifiers.
void press_hardware_mouse(MouseButton button);

}  // namespace desktop
