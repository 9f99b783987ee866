// The Doctor's rows, in their fixed order, built from the facts alone: permissions, Secure Input,
// configuration, vault, sidecar, build, start at login, single instance, verified apps and speed.
#pragma once

#include <vector>

#include "daemon/doctor/check.h"
#include "daemon/doctor/facts.h"

namespace doctor {

std::vector<Check> checks(const Facts& facts);

// Whether any row fails (the command's exit code 1).
bool any_missing(const std::vector<Check>& rows);

}  // namespace doctor
