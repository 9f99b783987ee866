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

}  // namespace edit
