#include "daemon/mac/doctor_facts.h"

#include <chrono>

#include <fmt/format.h>

#include "core/text/utf8.h"
#include "daemon/doctor/ioreg.h"
#include "daemon/mac/system_program.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/system.h"

namespace mac::doctor {
namespace {

namespace d = ::doctor;

d::SecureInputHolder secure_input_holder() {
  auto listing = run_program_bounded("ioreg", {"-l", "-w", "0", "-d", "1"}, std::chrono::seconds(2));
  if (!listing) return d::secure_input::Unidentified{};
  auto pid = d::secure_input_pid(utf8::lossy(*listing));
  if (!pid) return d::secure_input::Unidentified{};
  for (const auto& app : desktop::running_apps()) {
    if (app.pid != *pid) continue;
    if (app.name.empty()) return d::secure_input::Named{fmt::format("pid {}", *pid)};
    return d::secure_input::Named{app.name};
  }
  return d::secure_input::Unidentified{};
}

}  // namespace

void connect_desktop() { desktop::broker::connect(); }

void probe_permissions(d::Facts& facts) {
  desktop::broker::connect();
  facts.accessibility = desktop::preflight(desktop::Permission::Accessibility) &&
                        desktop::preflight(desktop::Permission::PostEvent);
  facts.input_monitoring = desktop::preflight(desktop::Permission::ListenEvent);
  facts.screen_recording = desktop::preflight(desktop::Permission::ScreenCapture);
  facts.secure_input = desktop::secure_input_enabled() ? secure_input_holder() : d::SecureInputHolder{};
}

}  // namespace mac::doctor
