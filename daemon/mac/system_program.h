// A system program (`ioreg`, `open`, `launchctl`) run and waited for at most a time-out, on a
// helper thread, so that no caller (the Doctor window's threads, the self-test) hangs on it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/programs.h"

namespace mac {

// Its standard output; none when it could not be started or did not end within the time-out
// (what it says later is dropped).
std::optional<std::string> run_program_bounded(const std::string& name, const std::vector<std::string>& args,
                                               std::chrono::milliseconds timeout);

// How the run ended when it ended within the time-out: started (with its exit code and output) or
// not (with the system's text); none when it did not end in time.
std::optional<desktop::ProgramRun> run_program_waiting(const std::string& name, const std::vector<std::string>& args,
                                                       std::chrono::milliseconds timeout);

}  // namespace mac
