/*
 * Turns the gathered facts into the Doctor's rows without asking the system for anything. Each row
 * has its own builder, which starts from a default row or fills one in directly, then sets the
 * status, detail and fix that the fact calls for. The choice between Missing and Limited matters
 * beyond the mark shown: a single Missing row makes the whole report fail, while Limited rows only
 * warn. The rows are appended in a fixed order, with the speed row last and only when there is a
 * measurement.
 */
#include "daemon/doctor/checks.h"

#include <algorithm>

#include <fmt/format.h>

namespace doctor {
namespace {

// Joins several lambdas into one visitor, from which std::visit picks the one that takes the
// alternative held. An alternative added to a variant without a lambda here then fails to compile
// instead of being passed over.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the compiler deduce the lambda types from the braces, as they cannot be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The caller chooses the status of a missing grant: Missing for the two keyboard permissions,
// Limited for Screen Recording, which only captions need. The fix stays on the row even when
// granted, so readers must look at the status before they act on it; the command line skips rows
// that are Ok.
Check permission(const char* id, const char* title, const char* why, bool granted, Fix fix, Status otherwise,
                 const char* not_granted) {
  return {id, title, granted ? Status::Ok : otherwise, granted ? "granted" : not_granted, why, std::move(fix)};
}

// Secure Input held by another app is at most Limited, so it does not make the command fail. The
// app's name goes into both the detail and the guide when it is known.
Check secure_input_row(const SecureInputHolder& holder) {
  Check row{"secure_input", "Secure Input", Status::Ok, "",
            "while on (password fields, some terminals' secure keyboard), macOS hides keys from every app like quillmar",
            std::nullopt};
  std::visit(Overloaded{
                 [&](const secure_input::Off&) {
                   row.detail = "off";
                   row.fix = fix::Guide{"nothing to do; if chords stop, click out of the password field"};
                 },
                 [&](const secure_input::Unidentified&) {
                   row.status = Status::Limited;
                   row.detail = "on (app unknown)";
                   row.fix = fix::Guide{"click out of the password field, or quit the app asking for one"};
                 },
                 [&](const secure_input::Named& named) {
                   row.status = Status::Limited;
                   row.detail = fmt::format("on, held by {}", named.name);
                   row.fix = fix::Guide{fmt::format(
                       "quit or click out of {} (leave its password field, or turn off its Secure Keyboard Entry)",
                       named.name)};
                 },
             },
             holder);
  return row;
}

// The row starts out with the edit fix, which stays for a loaded and for an invalid file; only a
// missing file swaps it for the create fix.
Check config_row(const ConfigState& state, const std::string& path) {
  Check row{"config", "Config", Status::Ok, "", "your chords", fix::EditConfig{}};
  std::visit(Overloaded{
                 [&](const config_state::Loaded& loaded) {
                   // With 12 chords and 2 warnings the detail begins "12 chords, 2 warnings" and
                   // the row is Limited; without warnings that part is left out and the row stays
                   // Ok.
                   std::string warnings =
                       loaded.warnings == 0 ? "" : fmt::format(", {} warnings", loaded.warnings);
                   row.detail = fmt::format("{} chords{} \u00b7 {}", loaded.chords, warnings, path);
                   if (loaded.warnings > 0) row.status = Status::Limited;
                 },
                 [&](const config_state::Missing&) {
                   row.status = Status::Missing;
                   row.detail = fmt::format("none at {}", path);
                   row.fix = fix::CreateConfig{};
                 },
                 [&](const config_state::Invalid& invalid) {
                   row.status = Status::Missing;
                   row.detail = fmt::format("invalid: {}", invalid.text);
                   // The reason is replaced too, since the user has to know why new edits seem to
                   // have no effect.
                   row.why = "an invalid config keeps the last good one running; new edits are ignored";
                 },
             },
             state);
  return row;
}

// The configuration's folder: the path's parent, or the whole path when it has none.
std::string config_folder(const std::string& path) {
  // "/a/b.toml" gives "/a" and "b.toml" comes back unchanged. "/b.toml" needs its own case,
  // because cutting at position 0 would leave an empty string instead of the root.
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Check vault_row(VaultState state, const std::string& config_path) {
  Check row{"vault", "Secrets vault", Status::Ok, "", "${secret:NAME} chords need it unlocked", std::nullopt};
  // A vault that does not exist keeps the row Ok, because it is optional; only a locked one lowers
  // it to Limited.
  switch (state) {
    case VaultState::None:
      row.detail = "none (optional: `secret set NAME`)";
      row.fix = fix::Guide{"optional: `quillmar-daemon secret set NAME` creates it"};
      break;
    case VaultState::Locked:
      row.status = Status::Limited;
      row.detail = "present, locked";
      row.fix = fix::UnlockVault{};
      break;
    case VaultState::Unlocked:
      row.detail = "present, unlocked (key in Keychain)";
      row.fix = fix::Reveal{config_folder(config_path)};
      break;
  }
  return row;
}

// A sidecar that could not be asked is a failure only when run_chords is set; otherwise the row is
// Limited. In that case the fact holds the reason as plain text, which becomes the detail.
Check sidecar_row(const SidecarFact& sidecar, bool run_chords) {
  if (const auto* found = std::get_if<SidecarFound>(&sidecar))
    return {"ulk", "ulk sidecar", Status::Ok, fmt::format("{} \u00b7 {}", found->version, found->path),
            "runs run: action chords", fix::Reveal{found->path}};
  return {"ulk", "ulk sidecar", run_chords ? Status::Missing : Status::Limited, std::get<std::string>(sidecar),
          "runs run: action chords (bundled inside quillmar.app)",
          fix::Guide{"reinstall quillmar.app (ulk ships inside it at Contents/MacOS/ulk)"}};
}

// The features this build lacks are joined with commas, the separator going in before every name
// but the first. The list is used twice, in the detail and in the guide.
Check build_row() {
  std::string off;
  for (const auto& feature : BUILD_FEATURES) {
    if (feature.in_this_build) continue;
    if (!off.empty()) off += ", ";
    off += feature.feature;
  }
  std::string detail = off.empty() ? "direct" : fmt::format("direct \u00b7 off: {}", off);
  return {"build", "Build", Status::Ok, detail, "which features this build has",
          fix::Guide{fmt::format("{} need the direct build from {}", off, MAKER_DOMAIN)}};
}

// Starts as Limited, and only the status text "on" raises it to Ok. Start at login therefore never
// makes the report fail, even when asking for it gave an error.
Check autostart_row(const LoginFacts& login) {
  Check row{"autostart", "Start at login", Status::Limited, "", "quillmar is there after a restart", std::nullopt};
  if (const auto* error = std::get_if<login_facts::Error>(&login)) {
    row.detail = error->text;
    row.fix = fix::Guide{"move quillmar.app to /Applications, then Turn on"};
    return row;
  }
  // The status arrives as text and is compared word for word, so a change to the wording of "on"
  // or "off" where it is made would send those states to the approval guide below.
  const std::string& text = std::get<login_facts::Status>(login).text;
  row.detail = text;
  if (text == "on") {
    row.status = Status::Ok;
    row.fix = fix::Guide{"turn off with `quillmar-daemon autostart off`"};
  } else if (text == "off") {
    row.fix = fix::AutostartOn{};
  } else {
    row.fix = fix::Guide{"approve quillmar in System Settings \u203a General \u203a Login Items"};
  }
  return row;
}

// A daemon already running counts as Ok, whether it is this process or another; the row is Limited
// only when the state cannot be told.
Check instance_row(const InstanceState& state) {
  Check row{"instance", "Single instance", Status::Ok, "", "two daemons would both catch every chord", std::nullopt};
  std::visit(Overloaded{
                 [&](const instance_state::Free&) {
                   row.detail = "no daemon running";
                   row.fix = fix::Guide{"open quillmar.app to start it"};
                 },
                 [&](const instance_state::ThisProcess& own) {
                   row.detail = fmt::format("this quillmar (pid {})", own.pid);
                   row.fix = fix::Guide{"nothing to do"};
                 },
                 [&](const instance_state::Other& other) {
                   // The other daemon's pid may be unknown; the guide with the `kill` hint is
                   // given only when there is a number to put in it.
                   if (other.pid) {
                     row.detail = fmt::format("running (pid {})", *other.pid);
                     row.fix = fix::Guide{fmt::format(
                         "nothing to do; to restart, tray \u203a Quit (or `kill {}`) and open quillmar.app",
                         *other.pid)};
                   } else {
                     row.detail = "running";
                     row.fix = fix::Guide{"nothing to do"};
                   }
                 },
                 [&](const instance_state::Error& error) {
                   row.status = Status::Limited;
                   row.detail = fmt::format("cannot tell: {}", error.text);
                   row.fix = fix::Guide{"check ~/Library/Application Support/quillmar is writable"};
                 },
             },
             state);
  return row;
}

Check latency_row(std::uint64_t micros) {
  // The limit itself is already too slow: 850 µs shows as 0.85 ms and is Ok, 1000 µs shows as 1.00
  // ms and is Limited.
  bool fast = micros < 1000;
  return {"latency", "Speed self-check", fast ? Status::Ok : Status::Limited,
          fmt::format("lookup + expansion p95 {:.2f} ms (budget {} ms in-process)", static_cast<double>(micros) / 1000.0,
                      1),
          "release \u2192 first character should feel instant (< 10 ms end-to-end)",
          fix::Guide{fast ? "nothing to do" : "quit busy apps and rerun; if it stays slow, file it with `doctor --json`"}};
}

}  // namespace

std::vector<Check> checks(const Facts& facts) {
  std::vector<Check> rows;
  rows.push_back(permission("accessibility", "Accessibility", "types the expansion and hides the chord keys from the app",
                            facts.accessibility, fix::Accessibility{}, Status::Missing, "not granted"));
  rows.push_back(permission("input_monitoring", "Input Monitoring", "sees the chord keys while the super keys are held",
                            facts.input_monitoring, fix::InputMonitoring{}, Status::Missing, "not granted"));
  rows.push_back(permission("screen_recording", "Screen Recording", "lets ulk find your monitors for run: captions",
                            facts.screen_recording, fix::ScreenRecording{}, Status::Limited,
                            "not granted (only on-screen captions need it)"));
  rows.push_back(secure_input_row(facts.secure_input));
  rows.push_back(config_row(facts.config, facts.config_path));
  rows.push_back(vault_row(facts.vault, facts.config_path));
  rows.push_back(sidecar_row(facts.sidecar, facts.run_chords));
  rows.push_back(build_row());
  rows.push_back(autostart_row(facts.login));
  rows.push_back(instance_row(facts.instance));
  // These rows are information only: they share one id, carry no fix and stay Ok even for an app
  // that is not installed.
  for (const AppFact& app : facts.apps)
    rows.push_back({"app", app.name, Status::Ok,
                    fmt::format("{} \u00b7 {}", app.installed ? "installed" : "not installed", app.notes),
                    "apps quillmar was verified in", std::nullopt});
  if (facts.latency_us) rows.push_back(latency_row(*facts.latency_us));
  return rows;
}

// Limited rows do not count, and an empty list gives false.
bool any_missing(const std::vector<Check>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const Check& row) { return row.status == Status::Missing; });
}

}  // namespace doctor
