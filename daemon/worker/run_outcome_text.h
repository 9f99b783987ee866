// The short text of how a `run:` action ended, as the overlay, the tooltip and the log show it.
#pragma once

#include <string>

#include "daemon/runner/run_result.h"

namespace worker {

// "exit {}" with the code, "killed" (a signal ended it), "timed out", or the error's own text.
std::string run_outcome_text(const runner::RunOutcome& outcome);

}  // namespace worker
