// The benchmark's and the self-test's own threads, started once the daemon runs in those modes;
// each ends the process when it is done.
#pragma once

#include <cstdint>
#include <string>

namespace main_ {

void start_bench_thread(std::uint64_t count);
void start_selftest_thread(const std::string& folder);

}  // namespace main_
