// The main application as a login item, asked of the system's login-item service, and the removal
// of older start-up files with their launch agents unloaded first.
#pragma once

#include <cstddef>

#include "core/result.h"
#include "daemon/doctor/login_item.h"

namespace mac::doctor {

qm::Result<::doctor::LoginItemStatus> login_item_status();
// Registers (on) or unregisters (off) the main application; the service's error text on failure.
qm::Status set_login_item(bool on);

// The older start-up files under the home folder, removed; gives how many.
std::size_t remove_legacy_autostart();

}  // namespace mac::doctor
