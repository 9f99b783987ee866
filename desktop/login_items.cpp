/*
 * Stores the login item's current status as a name in one file, and lets the separately stored
 * outcome decide what a registration writes there. An outcome of NotFound stands for a service
 * that does not exist: it overrides the stored status and makes registration fail.
 */
#include "desktop/login_items.h"

#include <atomic>

#include "desktop/folder.h"

namespace desktop {

namespace {

qm::Result<std::string> item_path() {
  auto folder = ensure_desktop_folder();
  if (!folder) return qm::fail(folder.error());
  return *folder + "/login-item";
}

const char* name_of(LoginItemStatus s) { return login_item_status_name(s); }
LoginItemStatus outcome() { return login_item_outcome(); }

}  // namespace

qm::Result<LoginItemStatus> login_item_status() {
  if (outcome() == LoginItemStatus::NotFound) return LoginItemStatus::NotFound;
  auto path = item_path();
  if (!path) return qm::fail(path.error());
  auto text = read_private_file(*path);
  if (!text) return qm::fail(text.error());
  // No stored text means nothing was registered yet, which is a status and not a failure.
  if (!*text) return LoginItemStatus::NotRegistered;
  for (auto s : {LoginItemStatus::Enabled, LoginItemStatus::RequiresApproval})
    if (**text == name_of(s)) return s;
  return LoginItemStatus::NotRegistered;
}

qm::Status register_login_item() {
  if (outcome() == LoginItemStatus::NotFound) return qm::fail("Invalid argument");
  auto path = item_path();
  if (!path) return qm::fail(path.error());
  return write_private_file(*path, name_of(outcome()));
}

qm::Status unregister_login_item() {
  auto path = item_path();
  if (!path) return qm::fail(path.error());
  // The name is written rather than the file removed; login_item_status matches it with neither
  // registered state and so reports NotRegistered.
  return write_private_file(*path, name_of(LoginItemStatus::NotRegistered));
}

}  // namespace desktop
