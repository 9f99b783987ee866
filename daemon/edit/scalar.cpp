#include "daemon/edit/scalar.h"

#include "core/text/utf8.h"
#include "daemon/agent/insert.h"

namespace edit {

std::string clean_scalar(std::string_view text) {
  // The cut comes first, also inside quotes: this only has to find keys and names, which hold no " #".
  if (std::size_t comment = text.find(" #"); comment != std::string_view::npos) text = text.substr(0, comment);
  text = utf8::trim(text);
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  return std::string(text);
}

// The insertion's quoting, which also escapes what a YAML file cannot hold or reads as a line
// break (DEL, C1 controls, U+2028, U+2029): written raw, those would not read back as written.
std::string quote_value(std::string_view text) { return agent::quote(text); }

std::size_t key_end(std::string_view entry, bool in_flow) {
  std::size_t at = entry.find_first_not_of(" \t");
  if (at == std::string_view::npos) return std::string_view::npos;
  if (entry[at] == '"' || entry[at] == '\'') {
    char quote = entry[at];
    for (++at; at < entry.size(); ++at) {
      if (quote == '"' && entry[at] == '\\') ++at;
      else if (entry[at] == quote && quote == '\'' && at + 1 < entry.size() && entry[at + 1] == '\'') ++at;
      else if (entry[at] == quote) break;
    }
    if (at >= entry.size()) return std::string_view::npos;
    std::size_t colon = entry.find_first_not_of(" \t", at + 1);
    return colon != std::string_view::npos && entry[colon] == ':' ? colon : std::string_view::npos;
  }
  for (std::size_t colon = entry.find(':', at); colon != std::string_view::npos; colon = entry.find(':', colon + 1)) {
    std::string_view ends = in_flow ? " \t,}]" : " \t";
    if (colon + 1 == entry.size() || ends.find(entry[colon + 1]) != std::string_view::npos) return colon;
  }
  return std::string_view::npos;
}

}  // namespace edit
