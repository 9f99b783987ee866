/*
 * Reports and changes the main application's login item through the desktop layer, and unloads a
 * launch agent by running launchctl. Nothing is cached: each query asks for the status and the
 * executable's path again.
 */
#include "daemon/mac/login_item.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <string>

#include "daemon/mac/system_program.h"
#include "desktop/login_items.h"

namespace mac::doctor {
namespace {

std::string executable_path() {
  std::array<char, 4096> buf{};
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  // readlink writes no terminator, so the length comes from n; a failure (-1) gives an empty path.
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

long service_code(desktop::LoginItemStatus status) {
  switch (status) {
    case desktop::LoginItemStatus::NotRegistered: return 0;
    case desktop::LoginItemStatus::Enabled: return 1;
    case desktop::LoginItemStatus::RequiresApproval: return 2;
    // NotFound leaves the switch to share code 3 with any value outside the enum.
    case desktop::LoginItemStatus::NotFound: break;
  }
  return 3;
}

}  // namespace

// The login items are kept in the desktop folder: no broker is needed to read or change them.
qm::Result<LoginItemService> login_item_service() {
  auto status = desktop::login_item_status();
  if (!status) return qm::fail(status.error());
  return LoginItemService{service_code(*status), executable_path()};
}

qm::Status set_login_item(bool on) {
  return on ? desktop::register_login_item() : desktop::unregister_login_item();
}

void bootout_launch_agent(const std::string& path) {
  (void)run_program_bounded("launchctl", {"bootout", "gui/" + std::to_string(::getuid()), path},
                            std::chrono::seconds(5));
}

}  // namespace mac::doctor
