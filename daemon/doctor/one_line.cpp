/*
 * Rebuilds the text character by character with its line breaks replaced, then cuts it if it is
 * too long.
 */
#include "daemon/doctor/one_line.h"

#include "core/text/utf8.h"

namespace doctor {

std::string one_line(std::string_view text, std::size_t limit) {
  std::string line;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = utf8::next(text, pos);
    // Skips the first half of a "\r\n" pair, which would otherwise show two marks.
    if (cp == U'\r' && pos < text.size() && text[pos] == '\n') continue;
    if (cp == U'\n' || cp == U'\r')
      line += " \u23ce ";
    else
      utf8::append(line, cp);
  }
  // The limit counts characters after the replacement, where a break takes three.
  if (utf8::count(line) <= limit) return line;
  return std::string(utf8::take(line, limit)) + "\u2026";
}

}  // namespace doctor
