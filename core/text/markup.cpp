#include "core/text/markup.h"

namespace markup {

void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t pos = 0;;) {
    std::size_t at = text.find_first_of("\"&<>", pos);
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

}  // namespace markup
