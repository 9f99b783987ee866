// Loading a configuration file, or a YAML text in memory, with the failure as the text the user
// sees. Every command and the daemon load through these two functions.
//
// Until the configuration load and build exist, a load reads the file's records only: the result
// carries the warnings and the number of chord items read, and a file that reads is taken as good.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"

namespace state {

struct LoadedConfig {
  std::vector<std::string> warnings;
  std::size_t chord_count = 0;
};

qm::Result<LoadedConfig> load_config_file(const std::string& path);

// `text` as if it were a file named quillmar.yml.
qm::Result<LoadedConfig> parse_config_text(const std::string& text);

}  // namespace state
