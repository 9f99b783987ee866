// The end of a `run:` action as the worker reports it: a tick, or the failure on the overlay and in
// the status item's tooltip, and one run record in the event log.
#pragma once

#include <string>

#include "daemon/msg/run_result.h"

namespace worker {

// "exit {}" with the code, "killed" (a signal ended it), "timed out", or the error's own text.
std::string run_outcome_text(const runner::RunOutcome& outcome);

}  // namespace worker
