/*
 * Gathers permission, registry and process facts from the desktop for the Doctor. read_permissions
 * joins the broker itself before its first question, but running_app_name does not, so a caller
 * that wants the shared desktop's applications calls connect_desktop first.
 */
#include "daemon/mac/doctor_facts.h"

#include <chrono>

#include "core/text/utf8.h"
#include "daemon/mac/system_program.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/system.h"

namespace mac::doctor {

void connect_desktop() { desktop::broker::connect(); }

PermissionAnswers read_permissions() {
  desktop::broker::connect();
  PermissionAnswers answers;
  answers.accessibility = desktop::preflight(desktop::Permission::Accessibility) &&
                          desktop::preflight(desktop::Permission::PostEvent);
  answers.input_monitoring = desktop::preflight(desktop::Permission::ListenEvent);
  answers.screen_recording = desktop::preflight(desktop::Permission::ScreenCapture);
  answers.secure_input = desktop::secure_input_enabled();
  return answers;
}

std::optional<std::string> registry_listing() {
  auto listing = run_program_bounded("ioreg", {"-l", "-w", "0", "-d", "1"}, std::chrono::seconds(2));
  if (!listing) return std::nullopt;
  // The lossy conversion still gives text when some bytes of the listing are not valid UTF-8.
  return utf8::lossy(*listing);
}

std::optional<std::string> running_app_name(std::int32_t pid) {
  for (const auto& app : desktop::running_apps())
    if (app.pid == pid) return app.name;
  return std::nullopt;
}

}  // namespace mac::doctor
