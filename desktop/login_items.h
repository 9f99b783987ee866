// The main application as a login item: register, unregister and status, kept per user in the
// desktop folder so that a later process sees what an earlier one did.
#pragma once

#include <optional>
#include <string_view>

#include "core/result.h"

namespace desktop {

enum class LoginItemStatus { NotRegistered, Enabled, RequiresApproval, NotFound };

// Fails when the login-item service cannot be reached (the desktop folder is unusable).
qm::Result<LoginItemStatus> login_item_status();
qm::Status register_login_item();
qm::Status unregister_login_item();

// Test and control settings: the status a registration leads to (Enabled, or RequiresApproval
// as when the user must approve it), and whether the service exists at all (NotFound otherwise).
// Kept in the desktop folder (login-item-outcome), so that the control tool sets it for every
// process; Enabled until set.
void set_login_item_outcome(LoginItemStatus after_register);
qm::Status store_login_item_outcome(LoginItemStatus after_register);
LoginItemStatus login_item_outcome();
// The user approves a registration that waits for approval (it becomes Enabled); fails when none waits.
qm::Status approve_login_item();
// The status's name as the control tool writes it: enabled, requires-approval, not-found, not-registered.
const char* login_item_status_name(LoginItemStatus status);
std::optional<LoginItemStatus> login_item_status_named(std::string_view name);

}  // namespace desktop
