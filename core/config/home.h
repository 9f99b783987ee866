// The user's home folder as the environment names it. Every per-user path of the program (the
// default configuration, the logs, the pid file) hangs below it.
#pragma once

#include <optional>
#include <string>

namespace config {

// HOME, else USERPROFILE, each only when set, not empty and valid UTF-8; none otherwise (callers
// decide what that means: the daemon's paths fall back to "/"). An empty value is skipped because
// it would turn every per-user path into one relative to the working folder.
std::optional<std::string> home_dir();

}  // namespace config
