/*
 * Classes a keycode in two steps: the special keys by a switch, the others by a table lookup in
 * which 0 means no character.
 */
#include "daemon/msg/key_table.h"

#include <array>

namespace keys {

namespace {

// Characters of keycodes 0 to 76; 0 marks keys without one. Return (36, 76), Delete (51) and
// Escape (53) have their own classes below.
constexpr std::array<char, 77> CHARACTERS{
    'a', 's', 'd', 'f', 'h', 'g', 'z', 'x', 'c', 'v',  // 0-9
    0,   'b', 'q', 'w', 'e', 'r', 'y', 't', '1', '2',  // 10-19
    '3', '4', '6', '5', '=', '9', '7', '-', '8', '0',  // 20-29
    0,   'o', 'u', 0,   'i', 'p', 0,   'l', 'j', 0,    // 30-39
    'k', ';', 0,   ',', '/', 'n', 'm', '.', 0,   0,    // 40-49
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 50-59
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 60-69
    0,   0,   0,   0,   0,   0,   0,                    // 70-76
};

}  // namespace

KeyInfo key_info(std::uint32_t keycode) {
  // These come before the lookup because their table entries are 0, which would make them Other.
  switch (keycode) {
    case 36:
    case 76:
      return {0, KeyClass::Return};
    case 51:
      return {0, KeyClass::Delete};
    case 53:
      return {0, KeyClass::Escape};
    default:
      break;
  }
  // The size test must come first, as it keeps the index inside the table. Keycode 0 gives 'a' and
  // Char, 10 holds 0 and gives Other, and 77 is past the end.
  if (keycode >= CHARACTERS.size() || CHARACTERS[keycode] == 0) return {0, KeyClass::Other};
  return {CHARACTERS[keycode], KeyClass::Char};
}

}  // namespace keys
