// How one `run:` action ended, as the sidecar runner reports it to the worker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace runner {

struct Exited {
  std::optional<std::int32_t> code;  // none when a signal ended the sidecar
};
struct TimedOut {};
struct RunError {
  std::string text;  // not found, did not start, or waiting failed
};
using RunOutcome = std::variant<Exited, TimedOut, RunError>;

struct RunResult {
  std::string keys;
  std::string stderr_text;  // last 2000 characters of the error output, trimmed; empty when sensitive
  RunOutcome outcome;
  double elapsed_ms = 0;
};

}  // namespace runner
