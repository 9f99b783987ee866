// The US ANSI key positions, for typing text as if on the hardware keyboard: the virtual keycode
// of a character and whether shift is needed.
#pragma once

#include <cstdint>
#include <optional>

namespace desktop {

struct KeyStroke {
  std::uint16_t keycode = 0;
  bool shift = false;
};

// The key that types the character on a US keyboard; none for characters it has no key for
// (they are typed with keycode 0 and the character as the event's text).
std::optional<KeyStroke> key_for(char32_t c);

}  // namespace desktop
