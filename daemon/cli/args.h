// CliArgs: the command line of a configuration command (`list`, `set`, `rm`, ...), split into
// positional words and options with their values.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace cli {

struct CliArgs {
  std::vector<std::string> positional;  // the command word first
  std::vector<std::pair<std::string, std::string>> options;  // names keep their dashes
  bool json = false;  // any argument is exactly --json
};

// An argument longer than one character that starts with "--", or exactly "-n", is an option and
// takes the next argument as its value, whatever it is; "--json" stands alone. `--config` and its
// value are dropped (the entry has already resolved the path). Fails with "{} needs a value" when
// an option is the last argument.
qm::Result<CliArgs> parse_args(const std::vector<std::string>& args);

}  // namespace cli
