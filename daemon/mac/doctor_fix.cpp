#include "daemon/mac/doctor_fix.h"

#include <chrono>

#include "daemon/mac/system_program.h"
#include "desktop/broker/client.h"
#include "desktop/system.h"

namespace mac::doctor {

constexpr const char* PRIVACY_PANE = "x-apple.systempreferences:com.apple.preference.security?";

void request_permission(Permission permission) {
  desktop::broker::connect();
  switch (permission) {
    case Permission::Accessibility:
      desktop::request(desktop::Permission::PostEvent);
      open(std::string(PRIVACY_PANE) + "Privacy_Accessibility");
      break;
    case Permission::InputMonitoring:
      desktop::request(desktop::Permission::ListenEvent);
      open(std::string(PRIVACY_PANE) + "Privacy_ListenEvent");
      break;
    case Permission::ScreenRecording:
      desktop::request(desktop::Permission::ScreenCapture);
      open(std::string(PRIVACY_PANE) + "Privacy_ScreenCapture");
      break;
  }
}

// The simulated `open` answers at once; waiting for its answer keeps a short-lived command from
// ending before the request was made.
void open(const std::string& argument) { (void)run_program_bounded("open", {argument}, std::chrono::seconds(2)); }

void reveal(const std::string& path) { (void)run_program_bounded("open", {"-R", path}, std::chrono::seconds(2)); }

}  // namespace mac::doctor
