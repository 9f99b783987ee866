// Size-capped logs keep three old files beside the live one: <name>.1 (newest) to <name>.3
// (oldest). Both logs rotate the same way, each at its own size.
#pragma once

#include <cstdint>
#include <string>

namespace log_ {

// `path` with its extension replaced by "log.{n}" (quillmar.log -> quillmar.log.2).
std::string rotated_path(const std::string& path, int n);

// When `path` is at least `limit` bytes long: .2 -> .3, .1 -> .2, the log -> .1. Each rename's
// failure is ignored and an existing target is replaced.
void rotate_if_full(const std::string& path, std::uint64_t limit);

// Creates the log's folder and its missing parents, closed to other users (0700); failures are
// ignored.
void create_log_folder(const std::string& path);

// Appends `line` (which ends with its own line feed) to the log in one write, creating the file
// 0600 when missing. Gives false when it could not be written.
bool append_line(const std::string& path, const std::string& line);

}  // namespace log_
