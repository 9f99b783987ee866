/*
 * Finds a running time's histogram slot by counting the bounds it reaches: 99 gives 0, 100 gives
 * 1, and 1000000 or more gives 7, the last.
 */
#include "daemon/tapguard/counters.h"

namespace tapguard {

std::size_t latency_bucket(std::uint64_t micros) {
  static constexpr std::uint64_t BOUNDS[] = {100, 500, 1000, 5000, 20000, 100000, 1000000};
  std::size_t i = 0;
  while (i < std::size(BOUNDS) && micros >= BOUNDS[i]) ++i;
  return i;
}

}  // namespace tapguard
