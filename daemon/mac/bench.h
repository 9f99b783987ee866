// The benchmark's platform side: synthetic chords, the sink tap that times the daemon's output and
// the overlay panel's paints. A synthetic chord is posted as the keyboard would send it
// (command and option down, the keys, option and command up), each event stamped with the
// bench-event marker: the daemon's tap takes it like typed keys; only the benchmark's own sink
// tap tells it apart.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/sys/channel.h"

namespace mac::bench {

// Differs from the own-event marker; keyboard events carry 0.
inline constexpr std::int64_t BENCH_EVENT_MARKER = 0x716d6263;

// The key code that types the character on the US layout (the first of 0 to 76 in the tap's key
// table); an upper-case ASCII letter is its lower-case key. None for a character no key types.
std::optional<std::uint16_t> keycode_for(char32_t character);

// The first character of the keys that no key types; none when every one has its key.
std::optional<char32_t> first_untypable(const std::string& keys);

// Posts one whole chord, press to release, and returns when the events are posted. A character
// no key types is left out (callers refuse such keys first: see first_untypable).
void type_chord(const std::string& keys);
// The two halves of a chord: command and option down with each key pressed and released, then
// option and command up (the release that fires it).
void post_chord_press(const std::string& keys);
void post_chord_release();

// What the sink tap shares with the bench's trials: the arrival of the first own-marked event
// after arming, under the mutex; the armed flag and the swallowed count beside it.
struct Sink {
  std::mutex mutex;
  std::optional<std::chrono::steady_clock::time_point> arrival;
  std::atomic<bool> armed{false};
  std::atomic<std::uint64_t> swallowed{0};
};

// Process-wide, never destroyed.
Sink& sink();

// Thread body: the sink tap at the tail of the session, which swallows the bench's own chords and
// every event the daemon posts and notes when the armed trial's output arrives. `started` hears
// none once the tap runs, else the error; the thread then runs the tap's loop for good.
void sink_tap_thread(sys::OneshotSender<std::optional<std::string>> started);

// Milliseconds from `from` to `to`; 0 when `to` comes first.
double ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to);

// Key-to-caption samples in milliseconds: at most `count` trials, those that time out skipped.
std::vector<double> collect_overlay_samples(std::uint64_t count);

}  // namespace mac::bench
