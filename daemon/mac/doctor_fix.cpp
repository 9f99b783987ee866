#include "daemon/mac/doctor_fix.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "daemon/mac/autostart.h"
#include "daemon/doctor/create_config.h"
#include "daemon/mac/doctor_facts.h"
#include "daemon/mac/system_program.h"
#include "daemon/mac/ui.h"
#include "daemon/state/state.h"
#include "desktop/broker/client.h"
#include "desktop/system.h"

namespace mac::doctor {
namespace {

namespace d = ::doctor;

constexpr const char* PRIVACY_PANE = "x-apple.systempreferences:com.apple.preference.security?";

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

qm::Status request_and_open(desktop::Permission permission, const char* pane) {
  desktop::broker::connect();
  desktop::request(permission);
  open(std::string(PRIVACY_PANE) + pane);
  return {};
}

}  // namespace

// The simulated `open` answers at once; waiting for its answer keeps a short-lived command from
// ending before the request was made.
void open(const std::string& argument) { (void)run_program_bounded("open", {argument}, std::chrono::seconds(2)); }

qm::Status apply_fix(const d::Fix& fix, bool in_app, const std::string& config_path) {
  return std::visit(
      Overloaded{
          [](const d::fix::Accessibility&) -> qm::Status {
            return request_and_open(desktop::Permission::PostEvent, "Privacy_Accessibility");
          },
          [](const d::fix::InputMonitoring&) -> qm::Status {
            return request_and_open(desktop::Permission::ListenEvent, "Privacy_ListenEvent");
          },
          [](const d::fix::ScreenRecording&) -> qm::Status {
            return request_and_open(desktop::Permission::ScreenCapture, "Privacy_ScreenCapture");
          },
          [&](const d::fix::EditConfig&) -> qm::Status {
            if (in_app)
              ui::edit_config();
            else
              open(config_path);
            return {};
          },
          [&](const d::fix::CreateConfig&) -> qm::Status { return d::create_config(config_path); },
          [&](const d::fix::UnlockVault&) -> qm::Status {
            if (!in_app) return qm::fail("run `quillmar-daemon unlock`");
            state::get().worker_tx.send(
                ::worker::msg::Ui{static_cast<std::uint64_t>(::worker::UiAction::UnlockSecrets), ""});
            return {};
          },
          [](const d::fix::AutostartOn&) -> qm::Status { return cli::autostart_command(true, std::cout); },
          [](const d::fix::AutostartOff&) -> qm::Status { return cli::autostart_command(false, std::cout); },
          [](const d::fix::OpenLoginItems&) -> qm::Status {
            open("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
            return {};
          },
          [](const d::fix::Reveal& reveal) -> qm::Status {
            (void)run_program_bounded("open", {"-R", reveal.path}, std::chrono::seconds(2));
            return {};
          },
          [&](const d::fix::Guide& guide) -> qm::Status {
            if (in_app)
              ui::set_tooltip(guide.text);
            else
              std::cout << guide.text << '\n' << std::flush;
            return {};
          },
      },
      fix);
}

d::Platform command_platform() {
  d::Platform platform;
  platform.gather = gather_facts;
  platform.probe = probe_permissions;
  platform.apply_fix = [](const d::Fix& fix, const std::string& config_path) {
    return apply_fix(fix, false, config_path);
  };
  platform.sleep_second = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
  return platform;
}

}  // namespace mac::doctor
