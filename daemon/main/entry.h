// The program's entry: resolves the configuration path and dispatches on the first word of the
// command line through one table of command words.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace main_ {

// The configuration path, first match wins: the value after the first `--config` (with `~`
// expanded); QUILLMAR_CONFIG when set and not empty (unchanged); the folder remembered in the
// config-dir file when it holds the absolute path of an existing folder; else
// <home>/.config/quillmar/quillmar.yml. None when `--config` is the last argument (a usage error).
std::optional<std::string> resolve_config_path(const std::vector<std::string>& args);

// Prints the usage line on standard error and ends the process with exit code 2.
[[noreturn]] void usage_exit();

// Runs the command line (the arguments after the program name) and gives the exit code.
int main(const std::vector<std::string>& args);

}  // namespace main_
