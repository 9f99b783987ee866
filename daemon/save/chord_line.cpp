#include "daemon/save/chord_line.h"

#include <fmt/format.h>

#include "daemon/agent/insert.h"
#include "daemon/edit/scalar.h"

namespace save {

std::string chord_line_value(std::string_view indent, std::string_view keys, std::string_view text) {
  std::string literal;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "${") == 0) literal += '$';
    literal += text[at];
  }
  return fmt::format("{}- keys: {}\n{}  text: {}\n", indent, agent::scalar(keys), indent, edit::quote_value(literal));
}

}  // namespace save
