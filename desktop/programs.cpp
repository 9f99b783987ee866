#include "desktop/programs.h"
#include "core/sys/errno_text.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "desktop/system.h"

extern char** environ;

namespace desktop {

namespace {

struct Calls {
  std::mutex mutex;
  std::vector<ProgramCall> calls;
};

Calls& calls() {
  static auto* c = new Calls();
  return *c;
}

// `open -n PATH --args A B …`: starts PATH with the arguments after --args, not waited for.
ProgramRun open_new_instance(const std::vector<std::string>& args) {
  ProgramRun run;
  std::size_t i = 0;
  while (i < args.size() && args[i] != "-n") ++i;
  if (i + 1 >= args.size()) {
    run.started = true;
    run.exit_code = 1;
    run.error = "open: no application named";
    return run;
  }
  std::vector<std::string> argv{args[i + 1]};
  for (std::size_t j = i + 2; j < args.size(); ++j)
    if (args[j] != "--args") argv.push_back(args[j]);
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, raw.data(), environ);
  run.started = true;
  if (rc != 0) {
    run.exit_code = 1;
    run.error = fmt::format("open: cannot start {}: {}", argv[0], sys::errno_text(rc));
  }
  return run;
}

std::string ioreg_output(const std::vector<std::string>& args) {
  bool root_only = false;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-n" && args[i + 1] == "Root") root_only = true;
  std::string out = "+-o Root  <class IORegistryEntry, id 0x100000100, retain 12>\n  {\n";
  out += fmt::format("    \"IOConsoleLocked\" = {}\n", screen_locked() ? "Yes" : "No");
  if (!root_only) {
    auto holder = secure_input_holder();
    out += "    \"IOConsoleUsers\" = ({\"kCGSSessionOnConsoleKey\"=Yes";
    if (holder) out += fmt::format(",\"kCGSSessionSecureInputPID\"={}", holder->pid);
    out += "})\n";
  }
  out += "  }\n";
  return out;
}

}  // namespace

ProgramRun run_program(const std::string& name, const std::vector<std::string>& args) {
  {
    std::lock_guard lock(calls().mutex);
    calls().calls.push_back({name, args});
  }
  ProgramRun run;
  run.started = true;
  if (name == "open") {
    for (const auto& a : args)
      if (a == "-n") return open_new_instance(args);
  } else if (name == "ioreg") {
    run.output = ioreg_output(args);
  } else if (name != "osascript" && name != "launchctl") {
    run.started = false;
    run.error = "No such file or directory";
  }
  return run;
}

std::vector<ProgramCall> program_calls() {
  std::lock_guard lock(calls().mutex);
  return calls().calls;
}

void clear_program_calls() {
  std::lock_guard lock(calls().mutex);
  calls().calls.clear();
}

}  // namespace desktop
