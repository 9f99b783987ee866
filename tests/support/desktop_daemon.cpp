/*
 * Runs the daemon in the background against a test's own desktop broker and observes it from
 * outside, through what the desktop tool prints and what /proc tells. start launches the daemon
 * and returns once the desktop shows it ready; the other helpers then open windows, type keys and
 * poll for the effect. Both the daemon and the tool get their variables from env, so they meet in
 * the same desktop folder.
 */
#include "tests/support/desktop_daemon.h"

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

namespace qmtest {

using namespace std::chrono_literals;

std::vector<std::pair<std::string, std::string>> DaemonOnDesktop::env(bool with_config) const {
  std::vector<std::pair<std::string, std::string>> e{
      {"HOME", home.path()}, {"TZ", "UTC"}, {"QUILLMAR_DESKTOP", broker.folder()}};
  if (with_config) e.emplace_back("QUILLMAR_CONFIG", config);
  return e;
}

std::unique_ptr<Background> DaemonOnDesktop::launch(std::vector<std::string> args,
                                                    std::vector<std::pair<std::string, std::string>> extra,
                                                    bool with_config) const {
  auto e = env(with_config);
  e.insert(e.end(), extra.begin(), extra.end());
  std::vector<std::string> unset{"USERPROFILE", "QUILLMAR_RESTART", "VISUAL", "EDITOR"};
  if (!with_config) unset.push_back("QUILLMAR_CONFIG");
  return std::make_unique<Background>(QM_DAEMON_BIN, std::move(args), std::move(e), std::move(unset));
}

bool DaemonOnDesktop::start(bool with_config) {
  // Decided before the launch, so that nothing the daemon writes into its home can change the
  // answer.
  bool first_run = std::getenv("QUILLMAR_NO_ONBOARDING") == nullptr &&
                   !std::filesystem::exists(home / "Library/Application Support/quillmar/first-run-done");
  daemon = launch({"run"}, {}, with_config);
  if (!daemon->started()) return false;
  if (!tap_runs() || !shows("[status] \u25cf Active")) return false;
  // Run by hand (outside ctest, which turns the first-start window off), the first start opens the
  // Doctor window after the menu, in front: a window the test opened before it appeared would no
  // longer get the keys the test types.
  return !first_run || shows("\"quillmar \u2014 Doctor\"");
}

// The pid in the searched text ties the match to this daemon, so a session of another process does
// not count. Without a launched daemon the answer is false at once.
bool DaemonOnDesktop::tap_runs(std::chrono::milliseconds limit) const {
  return daemon && shows(fmt::format("(pid {}): session active, enabled\n", daemon->pid()), limit);
}

// The kernel ends comm with a line feed and cuts thread names to 15 characters, so a longer name
// never matches. A pid that is gone gives an empty listing and false.
bool DaemonOnDesktop::runs_thread(int pid, const std::string& name) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    if (read_file((task.path() / "comm").string()) == name + "\n") return true;
  return false;
}

sys::Captured DaemonOnDesktop::tool_run(std::vector<std::string> args) const {
  sys::Command run;
  run.program = QM_DESKTOP_BIN;
  run.args = std::move(args);
  run.env_set = env();
  auto ran = sys::run(run, "", 20s);
  // A tool that could not be started looks like one that printed nothing.
  return ran ? *ran : sys::Captured{};
}

bool DaemonOnDesktop::shows(const std::string& text, std::chrono::milliseconds limit) const {
  return wait_until([&] { return show().find(text) != std::string::npos; }, limit);
}

std::string DaemonOnDesktop::open_window(const std::string& bundle, const std::string& title) const {
  std::string id = tool({"open", bundle, title});
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

std::string DaemonOnDesktop::window_titled(const std::string& title) const {
  std::string shown = show();
  auto at = shown.find("): \"" + title + "\"");
  if (at == std::string::npos) return "";
  // Goes back from the title to the nearest "  window ", whose 9 characters are skipped, and cuts
  // at the next space: a line starting "  window 12 (" gives "12".
  auto start = shown.rfind("  window ", at) + 9;
  return shown.substr(start, shown.find(' ', start) - start);
}

bool DaemonOnDesktop::text_becomes(const std::string& window, const std::string& expected,
                                   std::chrono::milliseconds limit) const {
  // Compares the whole text, unlike shows, which is content with a part.
  return wait_until([&] { return text(window) == expected; }, limit);
}

void DaemonOnDesktop::fire(const std::string& keys) const {
  tool({"flags", "cmd", "alt"});
  tool({"type", keys});
  // Naming no modifiers releases them; otherwise keys typed later would still carry cmd and alt.
  tool({"flags"});
}

// Runs a second, separate daemon process to its end, next to the one in the background. run_daemon
// lets later settings replace earlier ones, so extra can override even the desktop folder.
Outcome DaemonOnDesktop::command(std::vector<std::string> args,
                                 std::vector<std::pair<std::string, std::string>> extra) const {
  Invocation invocation;
  invocation.args = std::move(args);
  invocation.home = home.path();
  invocation.config = config;
  invocation.env = {{"QUILLMAR_DESKTOP", broker.folder()}};
  invocation.env.insert(invocation.env.end(), extra.begin(), extra.end());
  invocation.timeout = 60s;
  return run_daemon(invocation);
}

}  // namespace qmtest
