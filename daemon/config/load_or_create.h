// The configuration at the start of the normal daemon run: loaded when it loads, created from the
// starter configuration when the file does not exist, and otherwise replaced by an empty
// configuration so that the daemon runs (without chords) and reports the error.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "daemon/config/config_file.h"

namespace main_ {

struct StartConfig {
  state::ConfigPtr config;  // never null
  std::optional<std::string> error;  // the load error, when the existing file did not load
};

StartConfig load_or_create_config(const std::string& path);

}  // namespace main_
