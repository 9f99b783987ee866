/*
 * Flattens text to one line in a single pass: one function marks line breaks, the other drops
 * surplus white space.
 */
#include "daemon/ui/overlay_text.h"

#include "core/text/utf8.h"

namespace overlay {

std::string preview_line(std::string_view text, std::size_t limit) {
  std::string one_line;
  one_line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      one_line += " \u23ce ";
    } else {
      one_line += c;
    }
  }
  // The limit applies after the breaks are widened: "a\nb" already counts as 5 characters here.
  if (utf8::count(one_line) <= limit) return one_line;
  std::string cut(utf8::take(one_line, limit));
  cut += "\u2026";
  return cut;
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t cp = utf8::next(text, pos);
    if (utf8::is_white_space(cp)) {
      // Stays false until a word is out, so leading blanks vanish; a trailing gap is never
      // written.
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace overlay
