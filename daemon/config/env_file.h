// The optional `env` file beside the main configuration: KEY=VALUE lines read once when the
// worker starts, used for variables the process environment does not have.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace worker {

// Lines are trimmed; empty lines and `#` lines are skipped; a leading "export " is dropped; the
// name is before the first `=` and the value after it, both trimmed, the value stripped of `"`
// and then of `'` at both ends. The last line of a name wins. No escapes, no references.
std::map<std::string, std::string> read_env_file(std::string_view text);

// The `env` file of a configuration path (its file name replaced by `env`), or an empty map when
// it is missing, unreadable or not UTF-8.
std::map<std::string, std::string> load_env_file(const std::string& config_path);

}  // namespace worker
