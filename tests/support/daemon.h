// Running the real quillmar-daemon binary from black-box tests: a temporary folder that serves as
// HOME, a fixed TZ, QUILLMAR_CONFIG pointing where the test says, and the whole standard output,
// standard error and exit code captured for comparison.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace qmtest {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `rel` under the folder (no check that it exists).
  std::string operator/(std::string_view rel) const;
  // Writes `content` to `rel`, creating missing folders; gives the file's path.
  std::string write(std::string_view rel, std::string_view content) const;
  // Creates the folder `rel` with its parents; gives its path.
  std::string mkdir(std::string_view rel) const;

 private:
  std::string path_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

struct Invocation {
  std::vector<std::string> args;
  std::string home;                   // HOME; USERPROFILE, XDG_CONFIG_HOME and APPDATA are unset
  std::string tz = "UTC";
  std::optional<std::string> config;  // QUILLMAR_CONFIG; unset when none
  std::vector<std::pair<std::string, std::string>> env;  // further variables to set
  std::vector<std::string> unset;                         // further variables to unset
  std::string input;                                      // standard input
  std::chrono::milliseconds timeout{60000};               // killed after this (a hang fails the test)
};

struct Outcome {
  std::string out;
  std::string err;
  int code = -1;  // the exit code; -1 when a signal ended it or it did not start
  bool timed_out = false;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o);

// Runs QM_DAEMON_BIN as the invocation says.
Outcome run_daemon(const Invocation& invocation);

// A test with its own HOME folder; `run` starts the binary with HOME set to it, TZ=UTC and
// QUILLMAR_CONFIG set to `config_path` (by default <home>/quillmar.yml, which does not exist
// until the test writes it).
class DaemonTest : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string> args, std::string input = "") const;

  TempDir home;
  std::optional<std::string> config_path = home / "quillmar.yml";
};

}  // namespace qmtest
