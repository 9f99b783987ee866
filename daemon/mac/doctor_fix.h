// Carrying out the Doctor's fixes: the permission requests with their settings panes, the
// configuration opened or created, the vault's unlock, start at login, Login Items, a file shown
// in the Finder, a guide shown. The command line and the Doctor window (in-app) differ only where
// the app has its own way (its editor, its unlock prompt, its tooltip).
#pragma once

#include <string>

#include "core/result.h"
#include "daemon/doctor/check.h"
#include "daemon/doctor/command.h"

namespace mac::doctor {

qm::Status apply_fix(const ::doctor::Fix& fix, bool in_app, const std::string& config_path);

// Hands a URL or a path to the system's `open`, not waited for.
void open(const std::string& argument);

// The command's table on this machine: the command-line gatherer, the probe, the command-line
// fixes and a one-second sleep.
::doctor::Platform command_platform();

}  // namespace mac::doctor
