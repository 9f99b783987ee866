// The Doctor's facts as the command line gathers them: the configuration loaded, the vault's key
// looked up, the sidecar asked for its version, the single-instance lock probed (never taken for
// good), the verified applications looked for, the speed self-check, start at login, and last the
// permissions and Secure Input (asked of daemon/mac/doctor_facts.h). Never fails: every problem
// becomes a fact.
#pragma once

#include <string>

#include "daemon/doctor/facts.h"

namespace doctor {

Facts gather_facts(const std::string& config_path);

// Everything but the permissions, the login status and the instance: the part the Doctor window
// shares with the command line.
void gather_config_facts(Facts& facts, const std::string& config_path);

// Refreshes the three permissions and the Secure Input holder in place. With Secure Input on it
// looks the holder up in the system registry listing, waiting at most 2 s for it.
void probe_permissions(Facts& facts);

}  // namespace doctor
