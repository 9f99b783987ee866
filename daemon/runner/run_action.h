// Carrying out one `run:` action: the sidecar is started with the action's words as its
// arguments (never through a shell), waited for at most the action's time-out and killed with
// everything it started when that passes. Its error output is kept to its last 2000 characters
// while it runs; the result goes back to the worker as one RunFinished.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "daemon/msg/run_result.h"

namespace runner {

struct RunJob {
  std::vector<std::string> args;  // the expanded words; the first names the sidecar and is not passed on
  std::string keys;
  std::chrono::steady_clock::time_point started;
  std::uint32_t timeout_ms = 0;
  bool sensitive = false;  // the output held a secret: the error output is dropped
};

// Runs the job with the sidecar at `sidecar` (none: not found) and gives its result.
RunResult run_job(const RunJob& job, const std::optional<std::string>& sidecar);

// The body of a qm-run thread: finds the sidecar, runs the job, hands the result to `report`
// exactly once, then lets the keys fire again.
void run_action(RunJob job, const std::function<void(RunResult)>& report);

// Starts run_action on a detached thread named qm-run; the error is the system's text when the
// thread cannot be started (the keys are then released at once).
qm::Status start_action(RunJob job, std::function<void(RunResult)> report);

}  // namespace runner
