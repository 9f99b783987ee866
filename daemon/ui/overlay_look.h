// What the overlay shows for each message: its text, its colours and how long it stays. Pure, so
// that the painter on the main thread only copies the result onto the panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "daemon/msg/overlay.h"

namespace overlay {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Colour&) const = default;
};

// "#rrggbbaa" in lower-case hexadecimal.
std::string hex(Colour colour);

struct Colours {
  Colour text;
  Colour fill;
  bool operator==(const Colours&) const = default;
};

// White text on a fill of white level 0.08 at alpha 0.88.
inline constexpr Colours NORMAL{{255, 255, 255, 255}, {20, 20, 20, 224}};
// The system red on a fill of white level 0.12 at alpha 0.94.
inline constexpr Colours ALERT{{255, 59, 48, 255}, {31, 31, 31, 240}};

struct Look {
  std::string text;
  Colours colours;
  int hide_after_ms = 0;  // 0: stays until a later message replaces or hides it
};

// The look of a message, `symbols` being the super modifiers' symbols; none for Hide.
std::optional<Look> look(const OverlayMsg& message, std::string_view symbols);

}  // namespace overlay
