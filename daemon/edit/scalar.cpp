#include "daemon/edit/scalar.h"

#include <fmt/format.h>

#include "core/json/write.h"
#include "core/text/utf8.h"

namespace edit {

std::string clean_scalar(std::string_view text) {
  // The cut comes first, also inside quotes: this only has to find keys and names, which hold no " #".
  if (std::size_t comment = text.find(" #"); comment != std::string_view::npos) text = text.substr(0, comment);
  text = utf8::trim(text);
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  return std::string(text);
}

// DEL, the C1 controls, U+FFFE and U+FFFF are not allowed in a YAML file, and the YAML reader
// takes U+0085, U+2028 and U+2029 for line breaks (folded to a blank inside quotes): all are
// written as escapes, which JSON and YAML read alike.
bool needs_unicode_escape(char32_t cp) {
  return cp == 0x7f || (cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029 || cp == 0xfffe || cp == 0xffff;
}

// JSON's quoting, which also escapes what a YAML file cannot hold or reads as a line break: written
// raw, those would not read back as written.
std::string quote_value(std::string_view text) {
  std::string json;
  json::append_string(json, text);
  std::string out;
  for (std::size_t pos = 0; pos < json.size();) {
    std::size_t start = pos;
    char32_t cp = utf8::next(json, pos);
    if (needs_unicode_escape(cp)) out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(cp));
    else out.append(json, start, pos - start);
  }
  return out;
}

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
