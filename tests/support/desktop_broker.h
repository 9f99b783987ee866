// A desktop broker of its own for one test: `quillmar-desktop serve` in a fresh desktop folder
// (QUILLMAR_DESKTOP is set for the test process too, so that its own desktop calls reach the same
// folder), the control tool run with its output and exit code, and helper processes
// (tools/desktop_probe) read line by line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qmtest {

// A process whose standard output is read line by line. Every read has a deadline: a line that
// does not come gives a text saying so and what was read of it, never a test that hangs.
struct Process {
  pid_t pid = -1;
  int out = -1;
  std::string pending;  // read, not yet given

  // `with_stderr`: standard error comes down the same pipe.
  static Process start(const std::vector<std::string>& argv, bool with_stderr = false);
  // The next line without its line feed; empty at the end.
  std::string line(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Everything up to the end of its output.
  std::string all(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Reaps it (after its output ended); its exit code, -1 when it did not exit.
  int wait();
  void kill();

 private:
  enum class Read { More, Ended, Late };
  // Reads what comes before the deadline into `pending`.
  Read fill(std::chrono::steady_clock::time_point deadline);
};

struct ControlRun {
  int code = -1;
  std::string out;
  std::string err;
};

class DesktopBrokerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs the control tool with these arguments.
  ControlRun control(const std::vector<std::string>& args) const;
  // Starts tools/desktop_probe with these arguments.
  Process probe(const std::vector<std::string>& args) const;
  // A connection that speaks the wire directly; -1 when none can be made.
  int raw_connect() const;  // a connection that has said hello
  // Sends one request and gives the answer's "result" (null with an error, or when none came).
  std::string request(int fd, const std::string& json) const;
  // Waits (up to 10 s) until `show` prints a line holding `text`; gives the last output.
  std::string show_until(const std::string& text) const;

  std::filesystem::path folder;
  Process broker;
};

}  // namespace qmtest
