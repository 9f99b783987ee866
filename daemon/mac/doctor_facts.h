// The Doctor's facts as the command line gathers them: the configuration loaded, the vault's key
// looked up, the sidecar asked for its version, the single-instance lock probed (never taken for
// good), the verified applications looked for, the speed self-check, start at login, and last the
// permissions and Secure Input. Never fails: every problem becomes a fact.
#pragma once

#include <string>

#include "daemon/doctor/facts.h"

namespace mac::doctor {

::doctor::Facts gather_facts(const std::string& config_path);

// Refreshes the three permissions and the Secure Input holder in place. With Secure Input on it
// asks `ioreg` for the holder, waiting at most 2 s.
void probe_permissions(::doctor::Facts& facts);

// Everything but the permissions, the login status and the instance: the part the Doctor window
// shares with the command line.
void gather_config_facts(::doctor::Facts& facts, const std::string& config_path);

}  // namespace mac::doctor
