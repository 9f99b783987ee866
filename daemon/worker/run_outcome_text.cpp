/*
 * Reduces a run's outcome to a short text by testing the alternatives in turn, the last being
 * taken as an error.
 */
#include "daemon/worker/run_outcome_text.h"

#include <fmt/format.h>

namespace worker {

std::string run_outcome_text(const runner::RunOutcome& outcome) {
  if (const auto* exited = std::get_if<runner::Exited>(&outcome))
    return exited->code ? fmt::format("exit {}", *exited->code) : std::string("killed");
  if (std::holds_alternative<runner::TimedOut>(outcome)) return "timed out";
  return std::get<runner::RunError>(outcome).text;
}

}  // namespace worker
