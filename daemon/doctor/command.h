// The `doctor [--json] [--fix]` command: gathers the facts, with --fix carries out the repairs a
// command-line process can make and waits (up to 120 s) for the two keyboard permissions, then
// prints the rows as text or JSON. What touches the machine comes in as a table of functions, so
// the command's own logic runs in tests on hand-made facts.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "core/result.h"
#include "daemon/doctor/check.h"
#include "daemon/doctor/facts.h"

namespace doctor {

struct Platform {
  std::function<Facts(const std::string& config_path)> gather;
  // Refreshes the permission and Secure Input facts in place.
  std::function<void(Facts& facts)> probe;
  // Carries out a fix as the command line does.
  std::function<qm::Status(const Fix& fix, const std::string& config_path)> apply_fix;
  std::function<void()> sleep_second;
};

// Gives true when some row is missing (the exit code 1). The rows go to `out`; the fix lines and
// the waiting note to `err`.
bool run_command(const std::string& config_path, bool json, bool fix, const Platform& platform, std::ostream& out,
                 std::ostream& err);

}  // namespace doctor
