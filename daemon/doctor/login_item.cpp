/*
 * Turns the login-item service's raw number into one of four states and gives each state its text.
 * login_item_status fetches the number together with the executable's path, and
 * status_from_service needs the path only for numbers it does not know.
 */
#include "daemon/doctor/login_item.h"

#include <filesystem>

#include "core/text/utf8.h"
#include "daemon/mac/login_item.h"

namespace doctor {

const char* login_item_text(LoginItemStatus status) {
  switch (status) {
    case LoginItemStatus::Off: return "off";
    case LoginItemStatus::On: return "on";
    case LoginItemStatus::WaitingApproval:
      return "registered, waiting for approval in System Settings \u2192 General \u2192 Login Items";
    // Leaves the switch to share the final text with any value outside the enumeration.
    case LoginItemStatus::Unavailable: break;
  }
  return "unavailable (run from quillmar.app)";
}

bool is_app_extension(std::string_view text) { return utf8::ascii_lower(text) == "app"; }

namespace {

// Walks up from the executable: for /Applications/quillmar.app/Contents/MacOS/quillmar the parents
// are MacOS, Contents and quillmar.app. Only the names are compared; the disk is not consulted.
bool inside_app_bundle(std::string_view executable_path) {
  std::filesystem::path exe(executable_path);
  std::filesystem::path macos = exe.parent_path();
  std::filesystem::path contents = macos.parent_path();
  std::filesystem::path bundle = contents.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return false;
  std::string ext = bundle.extension().string();
  // The extension comes with its dot, which substr(1) drops; the empty test goes first because
  // substr(1) throws on an empty text.
  return !ext.empty() && is_app_extension(std::string_view(ext).substr(1));
}

}  // namespace

LoginItemStatus status_from_service(long code, std::string_view executable_path) {
  switch (code) {
    case 0: return LoginItemStatus::Off;
    case 1: return LoginItemStatus::On;
    case 2: return LoginItemStatus::WaitingApproval;
    default: break;
  }
  return inside_app_bundle(executable_path) ? LoginItemStatus::Off : LoginItemStatus::Unavailable;
}

qm::Result<LoginItemStatus> login_item_status() {
  auto service = mac::doctor::login_item_service();
  if (!service) return qm::fail(service.error());
  return status_from_service(service->code, service->executable_path);
}

}  // namespace doctor
