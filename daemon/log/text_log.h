// The diagnostics log ~/Library/Logs/quillmar/daemon.log: plain lines "<local time> <event>
// <detail>" appended directly by the tap guard and the worker, rotated at 1 MiB. Only the normal
// daemon run sets its path; everywhere else nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace log_ {

inline constexpr std::uint64_t TEXT_LOG_LIMIT = 1048576;

// <home>/Library/Logs/quillmar/daemon.log.
std::string default_daemon_log_path();

// Sets the process-wide path once; later calls are ignored.
void set_daemon_log_path(std::string path);

// "%Y-%m-%dT%H:%M:%S.mmm+hhmm <event> <detail>" with trailing white space removed.
std::string text_line(std::string_view local_time, std::string_view event, std::string_view detail);

// The local time now in the line's format.
std::string local_time_now();

// Appends one line; nothing when the path is not set.
void append_text(std::string_view event, std::string_view detail);

}  // namespace log_
