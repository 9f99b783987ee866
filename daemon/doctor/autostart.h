// `autostart on|off`: older start-up files removed first, then the main application registered
// or unregistered as a login item, then its status printed. Also the Doctor's start-at-login fixes.
#pragma once

#include <ostream>

#include "core/result.h"

namespace cli {

// Turning it on where it is unavailable (not run from the application bundle) is a failure with
// the status text, not a quiet success.
qm::Status autostart_command(bool on, std::ostream& out);

}  // namespace cli
