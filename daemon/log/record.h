// LogRecord: one event for the JSON-lines event log, handed by any thread to `log_::send` and
// owned by the log writer from then on. (The namespace is `log_`: `log` is the C library's.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace log_ {

// An event with a detail text, possibly empty ("start", "reload", ...).
struct Detail {
  const char* ev;
  std::string detail;
};

// One performed chord.
struct Expand {
  bool ok = false;
  std::uint64_t chars = 0;
  double ms = 0;
  std::string keys;
  std::string app;
  const char* path = "";
};

// An event that carries an error text ("panic", "config", ...).
struct Error {
  const char* ev;
  std::string error;
};

// One finished `run:` action.
struct Run {
  double ms = 0;
  std::optional<std::int32_t> code;
  std::string keys;
  std::string outcome;
  std::string stderr_text;
};

// The four kinds, in this order.
using LogRecord = std::variant<Detail, Expand, Error, Run>;

}  // namespace log_
