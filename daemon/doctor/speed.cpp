/*
 * Chooses a chord that can be evaluated without a secret and times it. sample_chord gives the
 * keys, and expansion_latency_us measures lookup and rendering together, round by round, then
 * picks one value from the sorted times.
 */
#include "daemon/doctor/speed.h"

#include <time.h>

#include <algorithm>
#include <array>

#include "core/config/render.h"
#include "core/template/context.h"

namespace doctor {

bool is_sample_candidate(const config::Chord& chord) {
  return chord.kind == config::ChordKind::Text && chord.body_text.find("${secret:") == std::string::npos;
}

std::optional<std::string> sample_chord(const config::Config& config) {
  std::optional<std::string> best;
  for (const std::string& keys : config.order) {
    auto it = config.chords.find(keys);
    // Keys listed in the order but absent from the map are passed over.
    if (it == config.chords.end() || !is_sample_candidate(it->second)) continue;
    if (!best || keys < *best) best = keys;
  }
  return best;
}

namespace {

std::uint64_t micros_between(const timespec& a, const timespec& b) {
  // Seconds and nanoseconds are joined before dividing, so a change of second works out: from 1 s
  // 999999500 ns to 2 s 1500 ns is 2000 ns, or 2 µs. Fractions of a microsecond are dropped.
  std::int64_t ns = (static_cast<std::int64_t>(b.tv_sec) - a.tv_sec) * 1000000000 + (b.tv_nsec - a.tv_nsec);
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns / 1000);
}

}  // namespace

std::optional<std::uint64_t> expansion_latency_us(const config::Config& config, const std::string& keys) {
  // Checked before the rounds, which would otherwise time nothing but failed lookups.
  if (!config::find_chord(config, keys)) return std::nullopt;
  template_::EnvContext context;
  std::array<std::uint64_t, 200> samples{};
  for (std::uint64_t& sample : samples) {
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (const config::Chord* chord = config::find_chord(config, keys))
      (void)config::render_chord(nullptr, *chord, context);
    clock_gettime(CLOCK_MONOTONIC, &end);
    sample = micros_between(start, end);
  }
  std::sort(samples.begin(), samples.end());
  // Index 189 is the 190th of 200, so the ten slowest rounds do not affect the result.
  return samples[189];
}

}  // namespace doctor
