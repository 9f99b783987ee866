// The tap callback's own measures, kept beside the tap state outside its mutex: how long each run
// took, binned without locks, and how many runs found the tap state busy. The tap guard reads them
// for its hourly report; nothing resets them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace keys {

// Upper bounds of the latency buckets in microseconds; the eighth bucket takes the rest.
inline constexpr std::array<std::uint64_t, 7> LATENCY_BOUNDS{100, 500, 1000, 5000, 20000, 100000, 1000000};

// A run this long or longer is reported to the tap guard as slow.
inline constexpr std::uint64_t SLOW_CALLBACK_MICROS = 5000;

struct TapCounters {
  std::array<std::atomic<std::uint64_t>, 8> latency{};
  std::atomic<std::uint64_t> contended{0};
};

// The bucket of a running time: the first bound it stays below, else 7.
constexpr std::size_t latency_bucket(std::uint64_t micros) {
  for (std::size_t i = 0; i < LATENCY_BOUNDS.size(); ++i)
    if (micros < LATENCY_BOUNDS[i]) return i;
  return LATENCY_BOUNDS.size();
}

}  // namespace keys
