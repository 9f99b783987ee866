#include "daemon/save/include_list.h"

#include <optional>

#include "core/text/utf8.h"
#include "daemon/edit/lines.h"

namespace save {
namespace {

bool is_include_line(std::string_view line) { return utf8::trim_end(line) == "include:"; }

// A line that ends the block: not empty, and not started by a blank, a tab, "#" or "-".
bool ends_block(std::string_view line) {
  return !line.empty() && std::string_view(" \t#-").find(line.front()) == std::string_view::npos;
}

std::optional<IncludeEntry> entry_of(std::string_view line) {
  line = utf8::trim(line);
  bool enabled;
  if (line.size() < 2) return std::nullopt;
  if (line.starts_with("- ")) {
    enabled = true;
    line.remove_prefix(2);
  } else if (line.size() >= 4 && line.starts_with("# - ")) {
    enabled = false;
    line.remove_prefix(4);
  } else {
    return std::nullopt;
  }
  line = utf8::trim(line);
  while (!line.empty() && line.front() == '"') line.remove_prefix(1);
  while (!line.empty() && line.back() == '"') line.remove_suffix(1);
  return IncludeEntry{std::string(line), enabled};
}

}  // namespace

std::vector<IncludeEntry> read_include_list(std::string_view text) {
  std::vector<IncludeEntry> entries;
  bool inside = false;
  for (std::string_view line : edit::split_lines(text)) {
    if (is_include_line(line)) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (ends_block(line)) break;
    if (auto entry = entry_of(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string set_include_entry(std::string_view text, std::string_view name, bool on) {
  std::vector<std::string> lines = edit::owned_lines(text);
  std::string entry_line = (on ? "  - " : "  # - ") + std::string(name);
  std::size_t start = 0;
  while (start < lines.size() && !is_include_line(lines[start])) ++start;
  if (start == lines.size()) {
    lines.push_back("include:");
    lines.push_back(entry_line);
    return edit::join_lines(lines, true);
  }
  for (std::size_t i = start + 1; i < lines.size() && !ends_block(lines[i]); ++i) {
    if (auto entry = entry_of(lines[i]); entry && entry->name == name) {
      lines[i] = entry_line;
      return edit::join_lines(lines, true);
    }
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(start) + 1, entry_line);
  return edit::join_lines(lines, true);
}

}  // namespace save
