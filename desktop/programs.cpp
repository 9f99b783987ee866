/*
 * Answers runs of open, osascript, ioreg and launchctl inside the process, by opening or
 * activating desktop windows or composing output text; only open with -n starts a real process.
 * With a broker client, both the run and the log of calls are the broker's. Without one,
 * run_program logs the call and then picks a handler by name. Handlers report failure through the
 * ProgramRun they return.
 */
#include "desktop/broker/client.h"
#include "desktop/programs.h"
#include "core/sys/errno_text.h"

#include <spawn.h>
#include <sys/wait.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/sys/file.h"
#include "desktop/apps.h"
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
  // Covers both a missing -n and one with nothing after it. The run counts as started with exit
  // code 1: the tool ran, but had nothing to open.
  if (i + 1 >= args.size()) {
    run.started = true;
    run.exit_code = 1;
    run.error = "open: no application named";
    return run;
  }
  // The path doubles as argv[0], and each --args marker is dropped: -n /a/App --args x gives
  // {/a/App, x}. Whatever stands before -n is ignored.
  std::vector<std::string> argv{args[i + 1]};
  for (std::size_t j = i + 2; j < args.size(); ++j)
    if (args[j] != "--args") argv.push_back(args[j]);
  std::vector<char*> raw;
  // These pointers lead into the strings of argv, which must not change or grow until the spawn is
  // done. The null after them ends the list.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno, hence rc in the message below. The
  // path is used as given, with no search through PATH.
  int rc = posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, raw.data(), environ);
  run.started = true;
  if (rc != 0) {
    run.exit_code = 1;
    run.error = fmt::format("open: cannot start {}: {}", argv[0], sys::errno_text(rc));
    return run;
  }
  // Not waited for, but reaped when it ends.
  std::thread([pid] {
    pthread_setname_np(pthread_self(), "qm-desk-reap");
    int status = 0;
    // Without a wait the ended child would stay a zombie. A signal can interrupt the wait, so
    // EINTR tries again; the detached thread keeps the caller from blocking.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return run;
}

// The part after the last slash: /tmp/a.txt gives a.txt, and a path ending in a slash gives an
// empty name.
std::string file_name(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Resolves against the working directory and folds . and .. by text alone, without following
// symbolic links. On an error the path comes back unchanged.
std::string absolute(const std::string& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// `open -t FILE`: the file in a TextEdit window, its text read (up to 1 MiB) into the view.
ProgramRun open_in_editor(const std::string& path) {
  ProgramRun run;
  run.started = true;
  std::string full = absolute(path);
  auto file = sys::RegularFile::open(full);
  // A failed open is turned into the same result type as a failed read, so the one check below
  // handles both.
  auto bytes = file ? file->read_prefix(1u << 20) : qm::Result<std::string, sys::ReadError>(qm::fail(file.error()));
  if (!bytes) {
    run.exit_code = 1;
    run.error = fmt::format("The file {} does not exist.", full);
    return run;
  }
  open_window({"com.apple.TextEdit", "TextEdit", file_name(full), "file://" + full, "", *bytes});
  return run;
}

ProgramRun open_args(const std::vector<std::string>& args) {
  ProgramRun run;
  run.started = true;
  // Looked for before anything else, so -n anywhere among the arguments takes precedence over the
  // other forms.
  for (const auto& a : args)
    if (a == "-n") return open_new_instance(args);
  // The first form that matches, from left to right, decides and ends the run. Arguments that
  // match none are passed over, and if nothing matches no window opens.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-t" && i + 1 < args.size()) {
      // "--" ends the options: a file whose name starts with "-" follows it.
      std::size_t file = args[i + 1] == "--" ? i + 2 : i + 1;
      if (file < args.size()) return open_in_editor(args[file]);
    }
    if (args[i] == "-R" && i + 1 < args.size()) {
      std::string full = absolute(args[i + 1]);
      open_window({"com.apple.finder", "Finder", file_name(full), "file://" + full, "", ""});
      return run;
    }
    // A prefix test: rfind from position 0 can match only at the start. The whole address goes to
    // the window, so the pane it names is kept.
    if (args[i].rfind("x-apple.systempreferences:", 0) == 0) {
      open_window({"com.apple.systempreferences", "System Settings", "System Settings", "", args[i], ""});
      return run;
    }
  }
  return run;
}

// The command of `tell application "Terminal" to do script "…"`, its string read as JSON does.
std::optional<std::string> do_script_command(const std::string& script) {
  static const std::string lead = "tell application \"Terminal\" to do script ";
  auto at = script.find(lead);
  if (at == std::string::npos) return std::nullopt;
  std::string rest = script.substr(at + lead.size());
  auto end = rest.find('\n');
  // Only the rest of that line is parsed, because the parser rejects anything after the closing
  // quote. A script going on with further lines would otherwise yield no command.
  if (end != std::string::npos) rest.resize(end);
  try {
    auto value = nlohmann::json::parse(rest);
    if (value.is_string()) return value.get<std::string>();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

ProgramRun osascript(const std::vector<std::string>& args) {
  ProgramRun run;
  run.started = true;
  // Stops one short so that an -e always has a script after it. Several -e scripts are handled in
  // order, each on its own.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "-e") continue;
    if (auto command = do_script_command(args[i + 1])) {
      open_window({"com.apple.Terminal", "Terminal", *command, "", "", ""});
    } else if (args[i + 1] == "tell application \"Terminal\" to activate") {
      for (const auto& app : running_apps())
        if (app.bundle_id == "com.apple.Terminal") activate(app.pid);
    }
  }
  return run;
}

// The lock state is printed in either case; -n Root only leaves out the console users. The
// secure-input process id appears within them, and only while something holds secure input.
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
  if (auto* c = broker::client()) {
    auto j = c->call("run_program", {{"name", name}, {"args", args}});
    ProgramRun run;
    // The fields below can be looked up only in an object, so any other reply becomes an error
    // here.
    if (!j.is_object()) {
      run.error = "the desktop broker did not answer";
      return run;
    }
    run.started = broker::get<bool>(j.value("started", wire::Json()));
    run.exit_code = broker::get<int>(j.value("exit_code", wire::Json()));
    run.output = broker::get<std::string>(j.value("output", wire::Json()));
    run.error = broker::get<std::string>(j.value("error", wire::Json()));
    return run;
  }
  {
    // The block releases the lock before a handler runs, so the log is not held while windows open
    // or a process starts. Logging first means that names refused below are recorded too.
    std::lock_guard lock(calls().mutex);
    calls().calls.push_back({name, args});
  }
  ProgramRun run;
  run.started = true;
  if (name == "open") {
    return open_args(args);
  } else if (name == "osascript") {
    return osascript(args);
  } else if (name == "ioreg") {
    run.output = ioreg_output(args);
  } else if (name != "launchctl") {
    // launchctl is accepted and does nothing; any other unknown name is reported as a program that
    // could not be started.
    run.started = false;
    run.error = "No such file or directory";
  }
  return run;
}

std::vector<ProgramCall> program_calls() {
  if (auto* c = broker::client()) {
    std::vector<ProgramCall> out;
    for (const auto& j : c->call("program_calls"))
      out.push_back({broker::get<std::string>(j.value("name", wire::Json())),
                     broker::get<std::vector<std::string>>(j.value("args", wire::Json()))});
    return out;
  }
  // The caller gets a copy made under the lock, in the order the runs were logged, so later runs
  // don't alter it.
  std::lock_guard lock(calls().mutex);
  return calls().calls;
}

void clear_program_calls() {
  if (auto* c = broker::client()) {
    c->call("clear_program_calls");
    return;
  }
  std::lock_guard lock(calls().mutex);
  calls().calls.clear();
}

}  // namespace desktop
