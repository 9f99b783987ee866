// One daemon per user: an exclusive, non-blocking lock on the pid file
// ~/Library/Application Support/quillmar/daemon.pid, which also records the holder's process id.
// The lock is held by an open descriptor that is never closed, so it ends with the process,
// whichever way the process ends.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace state {

struct Acquired {
  int fd;  // the locked pid file, left open for the life of the process
};
// Another process holds the lock; its pid when the file's text reads as one.
struct Busy {
  std::optional<int> pid;
};
// The pid file could not be opened or locked: "<path>: <error>".
struct LockFailed {
  std::string text;
};
using LockOutcome = std::variant<Acquired, Busy, LockFailed>;

// <home>/Library/Application Support/quillmar/daemon.pid
std::string pid_file_path();

// Creates the folder (0700) and the file (0600) when missing, then tries the lock. Only a lock
// held by another process is Busy; any other refusal is LockFailed with its text.
LockOutcome lock_single_instance(const std::string& path);

// The trimmed text as a signed 32-bit decimal number (an optional sign and digits only).
std::optional<int> parse_pid(std::string_view text);

}  // namespace state
