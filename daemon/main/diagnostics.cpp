/*
 * Connects the diagnostic command words to the code that does the work and turns its results into
 * exit codes. The handlers share no state and each runs once per command line. A failure at run
 * time goes through one helper that gives 1, while an empty result leaves the usage message to the
 * caller.
 */
#include "daemon/main/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <variant>

#include <fmt/format.h>

#include "core/text/utf8.h"
#include "daemon/doctor/autostart.h"
#include "daemon/doctor/command.h"
#include "daemon/doctor/instance_probe.h"
#include "daemon/mac/bench.h"
#include "daemon/doctor/fix.h"
#include "daemon/doctor/login_item.h"
#include "daemon/fire/selftest.h"
#include "daemon/doctor/selftest_window.h"
#include "daemon/state/instance_lock.h"
#include "daemon/config/paths.h"

namespace main_ {
namespace {

int fail(const std::string& text) {
  // Text already written to std::cout comes out before the error line.
  std::cout.flush();
  std::fputs(fmt::format("quillmar: {}\n", text).c_str(), stderr);
  return 1;
}

bool among(const std::vector<std::string>& args, const char* word) {
  // The search skips the command word, so `args` must not be empty.
  return std::find(args.begin() + 1, args.end(), word) != args.end();
}

}  // namespace

std::optional<int> doctor_command(const std::string& config_path, const std::vector<std::string>& args) {
  bool missing = doctor::run_command(config_path, among(args, "--json"), among(args, "--fix"),
                                     doctor::command_platform(), std::cout, std::cerr);
  // Other words on the line are ignored here, so this never becomes a usage error.
  return missing ? 1 : 0;
}

std::optional<int> autostart_command(const std::string&, const std::vector<std::string>& args) {
  if (args.size() != 2) return std::nullopt;
  if (args[1] == "status") {
    auto status = doctor::login_item_status();
    if (!status) return fail(status.error());
    std::cout << fmt::format("autostart: {}\n", doctor::login_item_text(*status)) << std::flush;
    return 0;
  }
  // `status` has returned by now; a word such as `enable` gives nothing and so counts as a usage
  // error.
  if (args[1] != "on" && args[1] != "off") return std::nullopt;
  auto done = cli::autostart_command(args[1] == "on", std::cout);
  return done ? 0 : fail(done.error());
}

std::optional<int> chord_command(const std::string&, const std::vector<std::string>& args) {
  // Without a word the empty string goes through the same checks.
  const std::string keys = args.size() > 1 ? args[1] : "";
  // A character without a key would otherwise reach the daemon as some other chord.
  if (auto character = mac::bench::first_untypable(keys)) {
    std::string shown;
    utf8::append(shown, *character);
    // The code point is padded to four hex digits, so é shows as U+00E9.
    std::fputs(fmt::format("quillmar: chord: no key types '{}' (U+{:04X})\n", shown, static_cast<std::uint32_t>(*character)).c_str(),
               stderr);
    return 2;
  }
  // Without a daemon the keys would reach the front application as super-key shortcuts.
  auto instance =
      doctor::probe_instance(state::pid_file_path());
  // Only the `Other` state lets the keys through; every other probe result ends with 1 before
  // anything is typed.
  if (!std::holds_alternative<doctor::instance_state::Other>(instance)) return fail(NO_DAEMON_FOR_CHORD);
  mac::bench::type_chord(keys);
  return 0;
}

}  // namespace main_

namespace main_ {

std::optional<int> selftest_window_command(const std::string&, const std::vector<std::string>& args) {
  // Exactly one word must follow the command.
  if (args.size() != 2) return std::nullopt;
  mac::selftest::run_window(args[1]);
}

}  // namespace main_
