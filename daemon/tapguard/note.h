// Notes from the keyboard tap's callback to the tap guard. The callback may never block, so it
// only posts a note (dropped when the guard's channel is missing or full); all formatting and file
// work happen on the guard's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "core/sys/channel.h"

namespace tapguard {

// One callback took at least 5 ms. `kind`: own, click, flags, key_down, key_up, other, busy,
// disabled.
struct Slow {
  const char* kind;
  std::uint64_t micros;
};
// The system disabled the tap ("user" or "timeout"); the callback has enabled it again.
struct Disabled {
  const char* why;
};
using TapNote = std::variant<Slow, Disabled>;

inline constexpr std::size_t NOTES_CAPACITY = 256;

// Sets the process-wide sending end once; gives false when one was already set.
bool install_notes(sys::Sender<TapNote> sender);

// Never blocks and writes nothing.
void post_tap_note(TapNote note);

}  // namespace tapguard
