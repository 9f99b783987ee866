// Where a configuration load error points: the file, line and column written in the loader's
// message, or, for a message that names a chord only by its keys, the line of that chord's item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace agent {

struct ErrorLocation {
  std::string file;
  std::uint64_t line = 0;    // 1-based; 0 when neither the message nor the item search gives one
  std::uint64_t column = 0;  // 0 when the message names none
  std::string message;       // the whole error text
};

// `config_path` is the file that was loaded; it is the location's file unless the message starts
// with a ".yml" or ".yaml" path followed by ": ".
ErrorLocation locate_error(const std::string& error, const std::string& config_path);

// The decimal number written right after the first occurrence of `marker`; 0 when there is none
// or it does not fit in 64 bits.
std::uint64_t number_after(std::string_view text, std::string_view marker);

}  // namespace agent
