/*
 * Sums up the benchmark's timings in one line and builds the long text that its typing scenarios
 * use.
 */
#include "daemon/doctor/bench_stats.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace doctor {

std::string bench_stats(std::vector<double> samples) {
  if (samples.empty()) return "no samples";
  std::sort(samples.begin(), samples.end());
  const double last = static_cast<double>(samples.size() - 1);
  // For 10 samples the last index is 9: p50 reads index 5 (4.5 rounded) and p95 index 9 (8.55
  // rounded).
  auto at = [&](double index) { return samples[static_cast<std::size_t>(std::round(index))]; };
  return fmt::format("n={} p50={:.3f} p95={:.3f} max={:.3f} ms", samples.size(), at(0.5 * last), at(0.95 * last),
                     samples.back());
}

std::string bench_long_text() {
  const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
  std::string text;
  while (text.size() < 200) text += sentence;
  // Five sentences of 45 characters make 225, cut here to 200.
  text.resize(200);
  return text;
}

}  // namespace doctor
