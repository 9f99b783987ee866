#include "daemon/edit/lines.h"

#include "core/text/utf8.h"

namespace edit {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> owned_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) lines.emplace_back(line);
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines, bool final_line_feed) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  if (final_line_feed || !out.empty()) out += '\n';
  return out;
}

std::size_t indentation(std::string_view line) { return line.size() - utf8::trim_start(line).size(); }

bool is_blank(std::string_view line) { return utf8::trim(line).empty(); }

}  // namespace edit
