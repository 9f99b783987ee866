// The benchmark (`quillmar-daemon bench`): five scenarios of synthetic chords typed into the running
// daemon, each timed from the chord's release to the first key of its output, then the caption
// probe; the statistics go to standard output. The synthetic chords and the sink tap that times
// them are the platform's side (mac/bench.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "daemon/config/config_file.h"

namespace mac::bench {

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

}  // namespace mac::bench
