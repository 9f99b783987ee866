// The Doctor's "Create config" fix: the starter configuration written where the configuration
// belongs, only when nothing is there yet.
#pragma once

#include <string>

#include "core/result.h"

namespace doctor {

inline constexpr const char* CONFIG_EXISTS = "a config already exists; left as is";

// Creates the missing folders and the file with the starter text; an existing file is left as is
// (the error CONFIG_EXISTS), other failures give the system's text.
qm::Status create_config(const std::string& config_path);

}  // namespace doctor
