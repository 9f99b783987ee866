// The main application as a login item, as the system's login-item service answers for it, and the
// unloading of an older launch agent. What the answers mean lives in daemon/doctor/login_item.h.
#pragma once

#include <string>

#include "core/result.h"

namespace mac::doctor {

// The service's status number for the main application (0 off, 1 on, 2 waiting for approval, 3 not
// found) with the path this executable runs from.
struct LoginItemService {
  long code = 3;
  std::string executable_path;
};

// The service's answer; its error text on failure.
qm::Result<LoginItemService> login_item_service();
// Registers (on) or unregisters (off) the main application; the service's error text on failure.
qm::Status set_login_item(bool on);

// Unloads the launch agent at `path` from the user's session (`launchctl bootout`), waiting at
// most 5 s; failures are ignored.
void bootout_launch_agent(const std::string& path);

}  // namespace mac::doctor
