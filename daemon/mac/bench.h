// Synthetic chords and the benchmark. A synthetic chord is posted as the keyboard would send it
// (command and option down, the keys, option and command up), each event stamped with the
// bench-event marker: the daemon's tap takes it like typed keys; only the benchmark's own sink
// tap tells it apart.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "daemon/config/config_file.h"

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

// What the bench changes in the running daemon (its current configuration and its overlay flag),
// the long text its "kl" chord types, and how a list of milliseconds is summed up for the report.
struct BenchLinks {
  std::function<void(state::ConfigPtr config)> publish_config;
  std::function<void(bool on)> set_overlay;
  std::string long_text;
  std::function<std::string(std::vector<double> samples)> stats;
};

// The bench thread's body: the five scenarios of `count` trials each and the caption probe,
// their statistics on standard output, then the end of the process (exit code 2 when the sink
// tap cannot start). The user's clipboard is put back before it ends.
[[noreturn]] void run(std::uint64_t count, const BenchLinks& links);

// Key-to-caption samples in milliseconds: at most `count` trials, those that time out skipped.
std::vector<double> collect_overlay_samples(std::uint64_t count);

}  // namespace mac::bench
