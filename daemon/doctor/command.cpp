#include "daemon/doctor/command.h"

#include <fmt/format.h>

#include "daemon/doctor/checks.h"
#include "daemon/doctor/report.h"

namespace doctor {
namespace {

// Fixes up to this variant (the settings panes, the configuration file, the vault) are carried
// out; the others are only named.
constexpr std::size_t LAST_RUN_FIX = Fix(fix::UnlockVault{}).index();

// What the line of a fix that the command line does not carry out says to do instead.
std::string instead(const Fix& fix) {
  if (std::holds_alternative<fix::AutostartOn>(fix)) return "quillmar-daemon autostart on";
  if (const auto* reveal = std::get_if<fix::Reveal>(&fix)) return fmt::format("open -R {}", reveal->path);
  if (const auto* guide = std::get_if<fix::Guide>(&fix)) return guide->text;
  return fix_label(fix);
}

void apply_fixes(const std::string& config_path, const Facts& facts, const Platform& platform, std::ostream& err) {
  for (const Check& row : checks(facts)) {
    if (row.status == Status::Ok || !row.fix) continue;
    const Fix& fix = *row.fix;
    if (fix.index() <= LAST_RUN_FIX) {
      auto done = platform.apply_fix(fix, config_path);
      if (done)
        err << fmt::format("fix: {} \u2192 {}\n", row.title, fix_label(fix));
      else
        err << fmt::format("fix: {}: {}\n", row.title, done.error());
    } else {
      err << fmt::format("fix: {} \u2192 {}\n", row.title, instead(fix));
    }
    err.flush();
  }
}

}  // namespace

bool run_command(const std::string& config_path, bool json, bool fix, const Platform& platform, std::ostream& out,
                 std::ostream& err) {
  Facts facts = platform.gather(config_path);
  if (fix) {
    apply_fixes(config_path, facts, platform, err);
    if (!(facts.accessibility && facts.input_monitoring)) {
      err << "waiting for the grants in System Settings\u2026\n";
      err.flush();
      for (int round = 0; round < 120 && !(facts.accessibility && facts.input_monitoring); ++round) {
        platform.sleep_second();
        platform.probe(facts);
      }
    }
    facts = platform.gather(config_path);
  }
  std::vector<Check> rows = checks(facts);
  if (json)
    out << report_json(rows) << '\n';
  else
    out << report_text(rows);
  out.flush();
  return any_missing(rows);
}

}  // namespace doctor
