// The named keys a template's `{name}` tokens press; the numbers are what key pieces carry to the
// keyboard layer.
#pragma once

#include <cstdint>

namespace output {

enum class KeyCode : std::uint8_t {
  Tab = 0,
  Enter = 1,
  Escape = 2,
  Up = 3,
  Down = 4,
  Left = 5,
  Right = 6,
  Backspace = 7,
  Delete = 8,
  Home = 9,
  End = 10,
  PageUp = 11,
  PageDown = 12,
  Space = 13,
};

}  // namespace output
