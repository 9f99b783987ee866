#include "desktop/keymap.h"

#include <string_view>

namespace desktop {

std::optional<KeyStroke> key_for(char32_t c) {
  // Characters by keycode 0 to 50; a space stands where the position types no character.
  static constexpr std::u32string_view plain = U"asdfhgzxcv bqweryt123465=97-80]ou[ip lj'k;\\,/nm.\t `";
  static constexpr std::u32string_view shifted = U"ASDFHGZXCV BQWERYT!@#$^%+(&_*)}OU{IP LJ\"K:|<?NM>\t ~";
  if (c == U'\n' || c == U'\r') return KeyStroke{36, false};
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == U' ' && i != 49) continue;
    if (plain[i] == c) return KeyStroke{static_cast<std::uint16_t>(i), false};
    if (shifted[i] == c && shifted[i] != U' ') return KeyStroke{static_cast<std::uint16_t>(i), true};
  }
  return std::nullopt;
}

}  // namespace desktop
