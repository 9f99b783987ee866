// The keyboard tap's health, shared lock-free between the tap's callback (which counts), the tap
// guard (which pauses chords and reports) and the menu (which resumes).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "daemon/keys/tap_counters.h"

namespace tapguard {

// Set by the guard after repeated tap time-outs; while set the tap starts no chord. Cleared only
// by the user's Pause/Resume.
inline std::atomic<bool> auto_paused{false};
// Raised each time the user resumes from an automatic pause; the guard then starts a new window.
inline std::atomic<std::uint64_t> resume_count{0};
// What the tap's callback counts: its running times in µs (<100, <500, <1000, <5000, <20000,
// <100000, <1000000, the rest) and the runs that found the tap state locked by another thread.
inline keys::TapCounters tap_counters;
inline std::array<std::atomic<std::uint64_t>, 8>& latency_buckets = tap_counters.latency;
inline std::atomic<std::uint64_t>& contended_count = tap_counters.contended;

}  // namespace tapguard
