// The main application as a login item: register, unregister and status, kept per user in the
// desktop folder so that a later process sees what an earlier one did.
#pragma once

#include "core/result.h"

namespace desktop {

enum class LoginItemStatus { NotRegistered, Enabled, RequiresApproval, NotFound };

// Fails when the login-item service cannot be reached (the desktop folder is unusable).
qm::Result<LoginItemStatus> login_item_status();
qm::Status register_login_item();
qm::Status unregister_login_item();

// Test and control settings: the status a registration leads to (Enabled, or RequiresApproval
// as when the user must approve it), and whether the service exists at all (NotFound otherwise).
void set_login_item_outcome(LoginItemStatus after_register);

}  // namespace desktop
