/*
 * Looks the home folder up in the environment on each call, caching nothing.
 */
#include "core/config/home.h"

#include <cstdlib>

#include "core/text/utf8.h"

namespace config {

std::optional<std::string> home_dir() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    // Null is tested first: getenv returns it for an unset name.
    if (value && *value && utf8::is_valid(value)) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace config
