// Carrying out the Doctor's fixes: the permission requests with their settings panes, the
// configuration opened or created, the vault's unlock, start at login, Login Items, a file shown
// in the Finder, a guide shown. The command line and the Doctor window (in-app) differ only where
// the app has its own way (its editor, its unlock prompt, its tooltip).
#pragma once

#include <string>

#include "core/result.h"
#include "daemon/doctor/check.h"
#include "daemon/doctor/command.h"

namespace doctor {

qm::Status apply_fix(const Fix& fix, bool in_app, const std::string& config_path);

// The command's table on this machine: the command-line gatherer, the probe, the command-line
// fixes and a one-second sleep.
Platform command_platform();

}  // namespace doctor
