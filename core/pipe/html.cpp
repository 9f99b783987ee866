#include "core/pipe/html.h"

namespace pipe_ {

namespace {

constexpr std::string_view WRAP_OPEN =
    "<meta charset=\"utf-8\"><div style=\"font-family:Helvetica,Arial,sans-serif\">";
constexpr std::string_view WRAP_CLOSE = "</div>";

}  // namespace

std::string wrap_html(std::string_view fragment) {
  std::string out;
  out.reserve(WRAP_OPEN.size() + fragment.size() + WRAP_CLOSE.size());
  out += WRAP_OPEN;
  out += fragment;
  out += WRAP_CLOSE;
  return out;
}

void append_html_escaped(std::string& out, std::string_view text) {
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

}  // namespace pipe_
