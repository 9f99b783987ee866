/*
 * Brings start at login to the wanted state and changes the login item only when its reported
 * status differs, then asks for the status again so that the printed line shows what the system
 * settled on.
 */
#include "daemon/doctor/autostart.h"

#include <fmt/format.h>

#include "daemon/doctor/legacy_autostart.h"
#include "daemon/doctor/login_item.h"
#include "daemon/mac/login_item.h"

namespace cli {

using doctor::LoginItemStatus;

qm::Status autostart_command(bool on, std::ostream& out) {
  if (std::size_t removed = doctor::remove_legacy_autostart(); removed > 0)
    out << fmt::format("removed {} old autostart file(s)\n", removed);
  auto status = doctor::login_item_status();
  if (!status) return qm::fail(status.error());
  if (on && *status == LoginItemStatus::Unavailable) return qm::fail(doctor::login_item_text(*status));
  // Turning off also withdraws an item still waiting for approval, while turning on leaves such an
  // item alone.
  bool change = on ? *status == LoginItemStatus::Off
                   : (*status == LoginItemStatus::On || *status == LoginItemStatus::WaitingApproval);
  if (change) {
    auto done = mac::doctor::set_login_item(on);
    if (!done) return qm::fail(done.error());
  }
  auto after = doctor::login_item_status();
  if (!after) return qm::fail(after.error());
  out << fmt::format("autostart: {}\n", doctor::login_item_text(*after));
  out.flush();
  return {};
}

}  // namespace cli
