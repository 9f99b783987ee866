// Diffs two texts (the input split at its first NUL byte): dropping the added lines must give back
// the old lines and dropping the removed lines the new ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/history/diff.h"

namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\0');
  std::string_view old_text = input.substr(0, cut);
  std::string_view new_text = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  std::vector<std::string> old_lines;
  std::vector<std::string> new_lines;
  for (const std::string& line : history::line_diff(old_text, new_text)) {
    if (line.empty() || (line[0] != ' ' && line[0] != '-' && line[0] != '+')) std::abort();
    if (line[0] != '+') old_lines.push_back(line.substr(1));
    if (line[0] != '-') new_lines.push_back(line.substr(1));
  }
  if (old_lines != lines_of(old_text) || new_lines != lines_of(new_text)) std::abort();
  return 0;
}
