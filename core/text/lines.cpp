/*
 * Cuts text into lines as views into the caller's buffer, which must outlive them.
 */
#include "core/text/lines.h"

namespace lines {

bool next(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  std::size_t nl = text.find('\n', pos);
  std::size_t end = nl == std::string_view::npos ? text.size() : nl;
  line = text.substr(pos, end - pos);
  // Only a "\r" before a found "\n" goes: "a\r\nb\r" gives "a", then "b\r".
  if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = nl == std::string_view::npos ? text.size() : nl + 1;
  return true;
}

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::string_view line;
  while (next(text, pos, line)) out.push_back(line);
  return out;
}

}  // namespace lines
