// The speed self-check: how long looking a chord up by its keys and evaluating its body takes,
// measured on a plain text chord of the configuration (the one the Try it window also uses).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/config/config.h"

namespace doctor {

// A text chord whose text holds no secret: its evaluation needs nothing from the machine.
bool is_sample_candidate(const config::Chord& chord);

// The candidate with the byte-wise smallest keys; none when there is no candidate.
std::optional<std::string> sample_chord(const config::Config& config);

// 200 rounds of lookup and evaluation; the 190th smallest round in whole microseconds (the p95).
// None when the keys name no chord.
std::optional<std::uint64_t> expansion_latency_us(const config::Config& config, const std::string& keys);

}  // namespace doctor
