/*
 * Carries out a single Doctor fix, for the application or for the command line, and builds the
 * table of functions through which the command reaches the machine. The in_app flag decides where
 * the two differ: the application can use its own interface and its worker, while a command-line
 * process has to open files, print text or name another command. Success mostly means that a
 * request was handed on, not that the problem is gone, so the facts have to be gathered again to
 * see the result.
 */
#include "daemon/doctor/fix.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "daemon/doctor/create_config.h"
#include "daemon/doctor/gather.h"
#include "daemon/doctor/autostart.h"
#include "daemon/mac/doctor_fix.h"
#include "daemon/mac/ui.h"
#include "daemon/state/state.h"

namespace doctor {
namespace {

using mac::doctor::Permission;

// std::visit needs the same result type from every lambda, which is why each one below spells out
// qm::Status.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Reports success as soon as the request is made. Whether the user grants it shows only in a later
// probe, which the command repeats while it waits.
qm::Status request(Permission permission) {
  mac::doctor::request_permission(permission);
  return {};
}

}  // namespace

qm::Status apply_fix(const Fix& fix, bool in_app, const std::string& config_path) {
  return std::visit(
      Overloaded{
          [](const fix::Accessibility&) -> qm::Status { return request(Permission::Accessibility); },
          [](const fix::InputMonitoring&) -> qm::Status { return request(Permission::InputMonitoring); },
          [](const fix::ScreenRecording&) -> qm::Status { return request(Permission::ScreenRecording); },
          [&](const fix::EditConfig&) -> qm::Status {
            if (in_app)
              mac::ui::edit_config();
            else
              mac::doctor::open(config_path);
            return {};
          },
          [&](const fix::CreateConfig&) -> qm::Status { return create_config(config_path); },
          [&](const fix::UnlockVault&) -> qm::Status {
            // The command line fails here on purpose: the error text names the command to run, and
            // the fix line prints it.
            if (!in_app) return qm::fail("run `quillmar-daemon unlock`");
            // Only queued for the worker, so this returns before the vault is unlocked.
            state::get().worker_tx.send(
                ::worker::msg::Ui{static_cast<std::uint64_t>(::worker::UiAction::UnlockSecrets), ""});
            return {};
          },
          [](const fix::AutostartOn&) -> qm::Status { return ::cli::autostart_command(true, std::cout); },
          [](const fix::AutostartOff&) -> qm::Status { return ::cli::autostart_command(false, std::cout); },
          [](const fix::OpenLoginItems&) -> qm::Status {
            mac::doctor::open("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
            return {};
          },
          [](const fix::Reveal& reveal) -> qm::Status {
            mac::doctor::reveal(reveal.path);
            return {};
          },
          [&](const fix::Guide& guide) -> qm::Status {
            if (in_app)
              mac::ui::set_tooltip(guide.text);
            else
              std::cout << guide.text << '\n' << std::flush;
            return {};
          },
      },
      fix);
}

Platform command_platform() {
  Platform platform;
  platform.gather = gather_facts;
  platform.probe = probe_permissions;
  // Binds in_app to false, so that the command's fixes take the command-line branches.
  platform.apply_fix = [](const Fix& fix, const std::string& config_path) {
    return apply_fix(fix, false, config_path);
  };
  // The command's waiting loop counts rounds, not time: its 120 rounds last about two minutes
  // because of this one second.
  platform.sleep_second = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
  return platform;
}

}  // namespace doctor
