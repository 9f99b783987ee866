// How `run_daemon` is to run: the normal menu-bar daemon, the benchmark with its repetitions per
// scenario, or the self-test with its exchange folder.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace main_ {

struct Run {};
struct Bench {
  std::uint64_t count = 50;
};
struct SelfTest {
  std::string folder;
};
using DaemonMode = std::variant<Run, Bench, SelfTest>;

}  // namespace main_
