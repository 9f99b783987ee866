/*
 * Escapes text for markup and strips markup back to text, each in one forward scan.
 */
#include "core/text/markup.h"

#include <utility>

namespace markup {

void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t pos = 0;;) {
    std::size_t at = text.find_first_of("\"&<>", pos);
    // With no special character left, at is npos and the huge count is clamped by substr to the
    // rest of the text.
    out.append(text.substr(pos, at - pos));
    if (at == std::string_view::npos) return;
    switch (text[at]) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      default: out += "&gt;"; break;
    }
    pos = at + 1;
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string plain_text(std::string_view html) {
  // Matching is exact, case and semicolon included.
  static constexpr std::pair<std::string_view, char> ENTITIES[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&#x27;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      auto end = html.find('>', i);
      if (end == std::string_view::npos) break;
      i = end + 1;
      continue;
    }
    bool decoded = false;
    if (html[i] == '&') {
      for (const auto& [name, c] : ENTITIES) {
        if (html.substr(i, name.size()) == name) {
          // The decoded character goes straight to the output and is not scanned again, so
          // "&amp;lt;" gives "&lt;" rather than "<", and a decoded '<' opens no tag.
          out += c;
          i += name.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += html[i++];
  }
  return out;
}

}  // namespace markup
