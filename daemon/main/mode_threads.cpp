#include "daemon/main/mode_threads.h"

#include <cstdio>

#include "daemon/main/exit.h"

namespace main_ {

// The benchmark and the self-test come with the diagnostics module; this build says so and ends.
void start_bench_thread(std::uint64_t) {
  std::fputs("quillmar: bench is not available in this build\n", stderr);
  exit_from_thread(1);
}

void start_selftest_thread(const std::string&) {
  std::fputs("quillmar: selftest is not available in this build\n", stderr);
  exit_from_thread(1);
}

}  // namespace main_
