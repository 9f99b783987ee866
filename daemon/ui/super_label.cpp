/*
 * Splits the combination at each "+" and collects a symbol for each part it knows.
 */
#include "daemon/ui/super_label.h"

#include <fmt/format.h>

namespace mac::ui {

std::string super_label(std::string_view combination) {
  std::string symbols;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = combination.find('+', start);
    // The last part has no "+" behind it; npos as the length then takes the rest.
    std::string_view part = combination.substr(start, plus == std::string_view::npos ? plus : plus - start);
    if (part == "ctrl") symbols += "\u2303";
    else if (part == "cmd") symbols += "\u2318";
    else if (part == "alt") symbols += "\u2325";
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return fmt::format("{}  ({})", symbols, combination);
}

}  // namespace mac::ui
