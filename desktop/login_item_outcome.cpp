/*
 * Keeps the outcome of a registration as a status name in a file of its own, apart from the file
 * that holds the login item's current status. The names written are the ones parsed back, so both
 * directions go through one switch. Approval is the exception here: it rewrites the current
 * status, not the outcome.
 */
#include "desktop/folder.h"
#include "desktop/login_items.h"

namespace desktop {

namespace {

qm::Result<std::string> outcome_path() {
  auto folder = ensure_desktop_folder();
  if (!folder) return qm::fail(folder.error());
  return *folder + "/login-item-outcome";
}

}  // namespace

const char* login_item_status_name(LoginItemStatus status) {
  switch (status) {
    case LoginItemStatus::Enabled: return "enabled";
    case LoginItemStatus::RequiresApproval: return "requires-approval";
    case LoginItemStatus::NotFound: return "not-found";
    case LoginItemStatus::NotRegistered: break;
  }
  return "not-registered";
}

std::optional<LoginItemStatus> login_item_status_named(std::string_view name) {
  // Compares with the names the switch gives, so a status added to the enum must be added to this
  // list too.
  for (auto s : {LoginItemStatus::NotRegistered, LoginItemStatus::Enabled, LoginItemStatus::RequiresApproval, LoginItemStatus::NotFound})
    if (name == login_item_status_name(s)) return s;
  return std::nullopt;
}

qm::Status store_login_item_outcome(LoginItemStatus after_register) {
  auto path = outcome_path();
  if (!path) return qm::fail(path.error());
  return write_private_file(*path, login_item_status_name(after_register));
}

void set_login_item_outcome(LoginItemStatus after_register) { (void)store_login_item_outcome(after_register); }

LoginItemStatus login_item_outcome() {
  auto path = outcome_path();
  if (!path) return LoginItemStatus::Enabled;
  auto text = read_private_file(*path);
  if (!text || !*text) return LoginItemStatus::Enabled;
  auto named = login_item_status_named(**text);
  // An unreadable file, a missing text, an unknown name and not-registered all give Enabled, since
  // a registration cannot lead to being unregistered.
  return named && *named != LoginItemStatus::NotRegistered ? *named : LoginItemStatus::Enabled;
}

qm::Status approve_login_item() {
  auto status = login_item_status();
  if (!status) return qm::fail(status.error());
  // Only a waiting item may be approved; otherwise this would enable one that was never
  // registered.
  if (*status != LoginItemStatus::RequiresApproval) return qm::fail("no login item waits for approval");
  auto folder = ensure_desktop_folder();
  if (!folder) return qm::fail(folder.error());
  return write_private_file(*folder + "/login-item", login_item_status_name(LoginItemStatus::Enabled));
}

}  // namespace desktop
