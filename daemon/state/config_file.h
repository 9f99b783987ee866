// Loading a configuration file, or a YAML text in memory, with the failure as the text the user
// sees. Every command and the daemon load through these two functions.
//
// Until the configuration build exists, a load stops after loading (the file, its includes and
// imports): the result carries the loader's warnings and the number of chords it gathered, and
// chord compilation and the settings' checks are not yet applied.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace state {

struct LoadedConfig {
  std::vector<std::string> warnings;
  std::size_t chord_count = 0;  // the user's chords, one per keys
  std::vector<std::string> files;  // every file the load read, in order
  std::vector<std::string> config_files;  // the main file and its includes, without import sources
  std::vector<std::pair<std::string, std::string>> vars;  // (name, value as written), loader's order
};

qm::Result<LoadedConfig> load_config_file(const std::string& path);

// `text` as if it were a file named quillmar.yml.
qm::Result<LoadedConfig> parse_config_text(const std::string& text);

}  // namespace state
