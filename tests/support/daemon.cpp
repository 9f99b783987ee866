/*
 * Sets up throwaway folders and runs the daemon binary to its end in a controlled environment. An
 * Invocation becomes a sys::Command in run_daemon, and what the process printed and how it ended
 * come back as an Outcome, which operator<< makes readable in a failed assertion. The fixture's
 * run only fills in its own home and config path and takes the same route. A binary that cannot be
 * started is reported in the Outcome's err, not thrown.
 */
#include "tests/support/daemon.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/sys/process.h"

namespace qmtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qm-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so from here on pattern holds the name of the folder it
  // created.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Canonical, so that paths the program prints compare equal to ours.
  path_ = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

std::string TempDir::write(std::string_view rel, std::string_view content) const {
  std::string path = *this / rel;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

std::string TempDir::mkdir(std::string_view rel) const {
  std::string path = *this / rel;
  fs::create_directories(path);
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "exit " << o.code << (o.timed_out ? " (timed out)" : "") << "\n--- stdout ---\n"
            << o.out << "--- stderr ---\n"
            << o.err;
}

Outcome run_daemon(const Invocation& invocation) {
  sys::Command command;
  command.program = QM_DAEMON_BIN;
  command.args = invocation.args;
  command.env_set = {{"HOME", invocation.home}, {"TZ", invocation.tz}};
  command.env_unset = {"USERPROFILE", "XDG_CONFIG_HOME", "APPDATA"};
  if (invocation.config) command.env_set.emplace_back("QUILLMAR_CONFIG", *invocation.config);
  else command.env_unset.push_back("QUILLMAR_CONFIG");
  // A later setting of a name replaces an earlier one; unsetting wins over every setting.
  auto drop = [&](const std::string& name) {
    // Removing the name first leaves at most one pair for it: an env entry TZ=CET erases the TZ
    // pair set above and is then appended itself.
    std::erase_if(command.env_set, [&](const auto& pair) { return pair.first == name; });
  };
  for (const auto& pair : invocation.env) {
    drop(pair.first);
    command.env_set.push_back(pair);
  }
  for (const auto& name : invocation.unset) {
    drop(name);
    command.env_unset.push_back(name);
  }

  Outcome outcome;
  auto ran = sys::run(command, invocation.input, invocation.timeout);
  if (!ran) {
    outcome.err = "cannot start " QM_DAEMON_BIN ": " + ran.error();
    return outcome;
  }
  outcome.out = std::move(ran->out);
  outcome.err = std::move(ran->err);
  // A process ended by a signal has no exit code, which becomes -1.
  outcome.code = ran->status.code.value_or(-1);
  outcome.timed_out = ran->status.timed_out;
  return outcome;
}

Outcome DaemonTest::run(std::vector<std::string> args, std::string input) const {
  Invocation invocation;
  invocation.args = std::move(args);
  invocation.home = home.path();
  invocation.config = config_path;
  invocation.input = std::move(input);
  return run_daemon(invocation);
}

}  // namespace qmtest
