// Synthetic chords and the benchmark. A synthetic chord is posted as the keyboard would send it
// (command and option down, the keys, option and command up), each event stamped with the
// bench-event marker: the daemon's tap takes it like typed keys; only the benchmark's own sink
// tap tells it apart.
#pragma once

#include <cstdint>
#include <string>

namespace mac::bench {

// Differs from the own-event marker; keyboard events carry 0.
inline constexpr std::int64_t BENCH_EVENT_MARKER = 0x716d6263;

// The key code that types the character on the US layout (the first of 0 to 76 in the tap's key
// table); 0 for a character no key code produces.
std::uint16_t keycode_for(char32_t character);

// Posts one whole chord, press to release, and returns when the events are posted.
void type_chord(const std::string& keys);

}  // namespace mac::bench
