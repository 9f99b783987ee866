#include "tests/support/desktop_daemon.h"

#include <fmt/format.h>

#include "core/sys/process.h"

namespace qmtest {

using namespace std::chrono_literals;

std::vector<std::pair<std::string, std::string>> DaemonOnDesktop::env() const {
  return {{"HOME", home.path()}, {"TZ", "UTC"}, {"QUILLMAR_DESKTOP", broker.folder()}, {"QUILLMAR_CONFIG", config}};
}

bool DaemonOnDesktop::start() {
  daemon = std::make_unique<Background>(QM_DAEMON_BIN, std::vector<std::string>{"run"}, env(),
                                        std::vector<std::string>{"USERPROFILE", "QUILLMAR_RESTART", "VISUAL", "EDITOR"});
  if (!daemon->started()) return false;
  return shows(fmt::format("(pid {}): session active, enabled\n", daemon->pid())) && shows("[status] \u25cf Active");
}

std::string DaemonOnDesktop::tool(std::vector<std::string> args) const {
  sys::Command run;
  run.program = QM_DESKTOP_BIN;
  run.args = std::move(args);
  run.env_set = env();
  auto ran = sys::run(run, "", 20s);
  return ran ? ran->out : "";
}

bool DaemonOnDesktop::shows(const std::string& text, std::chrono::milliseconds limit) const {
  return wait_until([&] { return show().find(text) != std::string::npos; }, limit);
}

std::string DaemonOnDesktop::open_window(const std::string& bundle, const std::string& title) const {
  std::string id = tool({"open", bundle, title});
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

bool DaemonOnDesktop::text_becomes(const std::string& window, const std::string& expected,
                                   std::chrono::milliseconds limit) const {
  return wait_until([&] { return text(window) == expected; }, limit);
}

void DaemonOnDesktop::fire(const std::string& keys) const {
  tool({"flags", "cmd", "alt"});
  tool({"type", keys});
  tool({"flags"});
}

Outcome DaemonOnDesktop::command(std::vector<std::string> args) const {
  Invocation invocation;
  invocation.args = std::move(args);
  invocation.home = home.path();
  invocation.config = config;
  invocation.env = {{"QUILLMAR_DESKTOP", broker.folder()}};
  invocation.timeout = 20s;
  return run_daemon(invocation);
}

}  // namespace qmtest
