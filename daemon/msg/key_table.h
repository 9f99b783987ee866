// The physical keys the tap knows, by virtual keycode of the US ANSI layout: the character each
// types unshifted and its class. The table works on keycodes alone, so on any layout a chord key
// is known by its position on the US layout.
#pragma once

#include <cstdint>

namespace keys {

enum class KeyClass : std::uint8_t { Char = 0, Return = 1, Escape = 2, Delete = 3, Other = 4 };

struct KeyInfo {
  char character = 0;  // 0 for keys without one
  KeyClass key_class = KeyClass::Other;
  bool operator==(const KeyInfo&) const = default;
};

// Keycodes above 76 are Other.
KeyInfo key_info(std::uint32_t keycode);

// Lower-case letters and digits are chord keys; the punctuation keys are not (they may be the save key).
constexpr bool is_chord_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace keys
