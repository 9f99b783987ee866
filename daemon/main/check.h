// `check` in its text form: loads a configuration file and prints its warnings and chord count.
#pragma once

#include <string>
#include <vector>

namespace main_ {

// `args` is the whole command line, `check` first. The file is the first positional word after
// `check` (never an option or an option's value), else `config_path`. Gives the exit code.
int check_command(const std::string& config_path, const std::vector<std::string>& args);

}  // namespace main_
