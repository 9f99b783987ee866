// The event log's writer: the thread `qm-log` takes the records that any thread sent through
// `log_::send` and appends each as one JSON line to ~/.local/state/quillmar/quillmar.log, rotating
// the file at 5 MiB. Records carry names, counts and error texts only: no secret value, typed text
// or passphrase is ever put into one.
#pragma once

#include <cstdint>
#include <string>

#include "core/sys/channel.h"
#include "daemon/log/record.h"

namespace log_ {

inline constexpr std::uint64_t JSON_LOG_LIMIT = 5242880;

// <home>/.local/state/quillmar/quillmar.log, home from HOME, else USERPROFILE, else "/".
std::string json_log_path();

// The record's line (without its line feed): a compact object, keys in byte order, `ts` the
// given wall-clock time in seconds.
std::string format_line(const LogRecord& record, double ts);

// Seconds since the Unix epoch now, with nanoseconds; 0 before the epoch.
double wall_seconds();

// Writes records until every sender is gone.
void writer_loop(sys::Receiver<LogRecord> records);
// The body of `qm-log`.
void writer_thread(sys::Receiver<LogRecord> records);

// The `start` event with the program's version.
void log_start();

// Creates the process-wide channel and, when this call installed it, starts `qm-log`. Gives
// false when a channel was already installed (nothing started then).
bool start_writer();

}  // namespace log_
