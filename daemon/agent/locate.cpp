#include "daemon/agent/locate.h"

#include <limits>
#include <optional>

#include "core/config/file_text.h"
#include "core/config/lines.h"
#include "core/sys/file.h"

namespace agent {
namespace {

std::string read_text(const std::string& path) {
  // Bytes as they are: a file that failed to load may well not be UTF-8.
  auto text = sys::read_file(path, config::kMaxFileBytes);
  return text ? std::move(*text) : std::string();
}

// The keys of the chord a message names: the text after "chord '" (else "keys '") up to the next
// quote. None when the message names no chord.
std::optional<std::string> named_keys(std::string_view error) {
  for (std::string_view marker : {std::string_view("chord '"), std::string_view("keys '")}) {
    std::size_t at = error.find(marker);
    if (at == std::string_view::npos) continue;
    std::string_view rest = error.substr(at + marker.size());
    return std::string(rest.substr(0, rest.find('\'')));
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t number_after(std::string_view text, std::string_view marker) {
  std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = at + marker.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

ErrorLocation locate_error(const std::string& error, const std::string& config_path) {
  ErrorLocation location{config_path, 0, 0, error};
  // The markers are looked for only after the file's name, so that a folder named "line 5" does
  // not move the location.
  std::string_view rest = error;
  std::size_t colon = rest.find(": ");
  if (colon != std::string_view::npos) {
    std::string_view head = rest.substr(0, colon);
    if (head.ends_with(".yml") || head.ends_with(".yaml")) {
      location.file = std::string(head);
      rest.remove_prefix(colon);
    }
  }
  location.line = number_after(rest, "line ");
  location.column = number_after(rest, "column ");
  if (location.line == 0) {
    if (auto keys = named_keys(rest)) location.line = config::find_chord_line(read_text(location.file), *keys);
  }
  return location;
}

}  // namespace agent
