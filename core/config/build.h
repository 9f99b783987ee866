// The configuration build, the last step of every load: the main file's settings checked and
// defaulted, the variables resolved once, every chord compiled, disabled chords reported and the
// built-in shape chords added for the keys the user leaves free.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config.h"
#include "core/config/error.h"
#include "core/config/load.h"
#include "core/result.h"

namespace config {

// `path` is the main file as messages name it; only the settings' messages carry it.
qm::Result<Config, ConfigError> build(ConfigLoader loader, const std::string& path);

// "shot-${date:%Y%m%d-%H%M%S}.png"
std::string default_file_name();

// The value of the first pair with this name.
std::optional<std::string> find_var(const std::vector<std::pair<std::string, std::string>>& pairs,
                                    std::string_view name);

// "c", "r", "d".
std::vector<std::string> builtin_keys();

// The modifiers named (exact, lower-case names); cmd and alt when none of cmd, alt, ctrl is named.
Mods parse_super(const std::optional<std::vector<std::string>>& names);

}  // namespace config
