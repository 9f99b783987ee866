// The keys of one chord (or of one capture while a chord is being saved) and the modifier set that
// the super combination and a release are described by. Both are plain values copied between the
// keyboard tap and the worker. The modifier set is the configuration's own (config::Mods).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/settings.h"

namespace keys {

// The four modifiers in their fixed order. Flag masks of a key event: cmd 0x100000, alt 0x80000,
// ctrl 0x40000, shift 0x20000.
using Mods = config::Mods;

inline constexpr std::uint64_t FLAG_CMD = 0x100000;
inline constexpr std::uint64_t FLAG_ALT = 0x80000;
inline constexpr std::uint64_t FLAG_CTRL = 0x40000;
inline constexpr std::uint64_t FLAG_SHIFT = 0x20000;

inline Mods mods_from_flags(std::uint64_t flags) {
  return Mods{(flags & FLAG_CMD) != 0, (flags & FLAG_ALT) != 0, (flags & FLAG_CTRL) != 0,
              (flags & FLAG_SHIFT) != 0};
}

// Up to eight key characters in typing order; a ninth key sets `overflow` and is not kept.
struct KeyBuffer {
  bool overflow = false;
  std::array<char, 8> keys{};
  std::uint8_t len = 0;

  void push(char key) {
    if (len == keys.size()) {
      overflow = true;
      return;
    }
    keys[len++] = key;
  }
  // Drops the last kept key (Delete while capturing); nothing when empty.
  void pop() {
    if (len > 0) keys[--len] = 0;
  }
  std::string_view view() const { return {keys.data(), len}; }
  std::string text() const { return std::string(view()); }

  friend bool operator==(const KeyBuffer&, const KeyBuffer&) = default;
};

}  // namespace keys
