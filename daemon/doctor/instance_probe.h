// Whether a daemon runs, read from its single-instance lock without becoming one: the pid file is
// opened only when it exists, never created or written, and a lock that could be taken is let go
// at once.
#pragma once

#include <string>

#include "daemon/doctor/facts.h"

namespace doctor {

InstanceState probe_instance(const std::string& pid_file);

}  // namespace doctor
