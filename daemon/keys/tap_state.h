// The chord state shared by the keyboard tap's callback and the worker. It lives in the daemon's
// State behind its own mutex: the callback only ever try-locks it, the worker and the reload code
// lock it normally.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "daemon/msg/key_buffer.h"

namespace keys {

struct TapState {
  std::bitset<128> held;              // keycodes (mod 128) whose key-down was swallowed, key-up not yet seen
  std::optional<KeyBuffer> capture;   // present only while a chord is being saved
  std::uint8_t save_key = '=';        // the configured save key as one byte
  KeyBuffer chord;                    // keys of the chord being typed
  Mods super{true, true, false, false};  // the required super modifiers
  bool paused = false;                // paused from the menu
  bool chord_active = false;          // the super modifiers went down and have not all come up
  bool save_pressed = false;          // the save key was pressed during the current chord
};

}  // namespace keys
