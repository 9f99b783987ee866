// The benchmark's statistics over a list of milliseconds: count, median, 95th percentile, maximum.
#pragma once

#include <string>
#include <vector>

namespace doctor {

// "n={} p50={:.3} p95={:.3} max={:.3} ms" (nearest-rank on the sorted list, indexes 0.5 × (n − 1)
// and 0.95 × (n − 1) rounded half away from zero); "no samples" for none.
std::string bench_stats(std::vector<double> samples);

// The long text of the bench's "kl" chord: the pangram with its space, repeated and cut to 200.
std::string bench_long_text();

}  // namespace doctor
