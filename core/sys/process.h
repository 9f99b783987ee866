// A small launcher for child processes (the sidecar, the desktop's helper programs): start a
// program with posix_spawn, connect its standard streams to the null device, to ours or to pipes,
// wait for it with a time-out and kill it when the time-out passes. Every descriptor this module
// opens is close-on-exec, so no child inherits another child's pipes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace sys {

enum class Stdio {
  Null,     // the null device
  Inherit,  // this process's own stream
  Pipe,     // a new pipe whose other end the caller gets in `Child`
};

struct Command {
  std::string program;             // a path; looked up in PATH only when `search_path` is set
  std::vector<std::string> args;   // the arguments after the program name
  std::vector<std::pair<std::string, std::string>> env_set;  // set over this process's environment
  std::vector<std::string> env_unset;
  Stdio in = Stdio::Null;
  Stdio out = Stdio::Null;
  Stdio err = Stdio::Null;
  bool search_path = false;
  // The child leads a new process group, so a time-out kills whatever it started too.
  bool own_group = false;
};

// A started child. The pipe ends are -1 unless the stream was `Pipe`; the caller owns them
// (closing them with `close_pipes` or one by one) and must reap the child with `wait`.
struct Child {
  int pid = -1;
  int stdin_fd = -1;   // write end
  int stdout_fd = -1;  // read end
  int stderr_fd = -1;  // read end
  bool own_group = false;  // the child leads its own process group (signals go to the group)
};

// How a child ended.
struct ExitStatus {
  std::optional<int> code;    // set when it exited normally
  std::optional<int> signal;  // set when a signal ended it
  bool timed_out = false;     // we killed it because the time-out passed
};

// Starts the command; the error is the system's text ("No such file or directory").
qm::Result<Child> spawn(const Command& command);

// Waits until the child ends. With a time-out, a child still running when it passes is sent
// SIGKILL (its whole group when it leads one) and reaped, and the status says `timed_out`.
qm::Result<ExitStatus> wait(Child& child, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Sends SIGKILL to the child (its whole group when it leads one) and reaps it.
qm::Result<ExitStatus> kill_and_reap(Child& child);

// Closes whichever pipe ends are still open.
void close_pipes(Child& child);

// Reads a descriptor to its end (or to its first read error) and closes it.
std::string read_all(int fd);

// The outcome of `run`: how the child ended and what it wrote on the piped streams.
struct Captured {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Starts the command with `input` on its standard input and its standard output and error
// captured (whatever the command's own stream settings), and waits at most `timeout` for it to
// end and close both streams; past the time-out it is killed.
qm::Result<Captured> run(Command command, const std::string& input, std::chrono::milliseconds timeout);

}  // namespace sys
