/*
 * Splits a text into owned lines and joins them again, and measures leading and blank white space
 * for code that edits line by line.
 */
#include "daemon/edit/lines.h"

#include "core/text/lines.h"
#include "core/text/utf8.h"

namespace edit {

std::vector<std::string> owned_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : lines::split(text)) lines.emplace_back(line);
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines, bool final_line_feed) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  // The lines "a" and "b" end in a line feed even without the flag; an empty list gives "" without
  // it and "\n" with it.
  if (final_line_feed || !out.empty()) out += '\n';
  return out;
}

std::size_t indentation(std::string_view line) { return line.size() - utf8::trim_start(line).size(); }

bool is_blank(std::string_view line) { return utf8::trim(line).empty(); }

}  // namespace edit
