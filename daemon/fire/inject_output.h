// Putting an evaluated output into the front application: typed as key events, pasted as plain
// text, or played piece by piece (keys and delays in order, rich pieces pasted where they stand,
// run pieces handed to the sidecar). Output holding a secret never reaches the pasteboard.
#pragma once

#include <functional>
#include <string>

#include "core/config/config.h"
#include "core/output.h"
#include "core/result.h"
#include "daemon/keys/app_class.h"
#include "daemon/fire/fire.h"
#include "daemon/runner/run_action.h"

namespace worker {

using Performed = mac::worker::Performed;

// Where a started run's result goes (the worker channel in the daemon).
using RunReport = std::function<void(runner::RunResult)>;

inline constexpr const char* TYPING_STOPPED = "typing stopped (Pause or Quit)";

// `keys` name the chord for its run actions; `submit` presses Return at the end in a terminal.
qm::Result<Performed> inject_output(const output::Output& out, const config::Config& config, const std::string& keys,
                                    bool submit, keys::AppClass app_class, const RunReport& report);

}  // namespace worker
