// The messages of a chord that does not compile.
#include <fmt/format.h>

#include "core/config/compile.h"

namespace config {

ConfigError chord_problem(std::string keys, std::string message) {
  return ConfigError::chord_error(std::move(keys), std::move(message));
}

std::string file_line(std::string_view path, std::size_t line) { return fmt::format("{}:{}", path, line); }

ConfigError context_error(std::string keys, std::string_view path, std::size_t number, std::size_t line,
                          std::string_view message) {
  std::string text = fmt::format("context {} ({}): {}", number, file_line(path, line), message);
  return ConfigError::chord_error(std::move(keys), std::move(text));
}

}  // namespace config
