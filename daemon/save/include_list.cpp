#include "daemon/save/include_list.h"

#include <optional>

#include "core/text/lines.h"
#include "core/text/utf8.h"
#include "daemon/edit/ending.h"
#include "daemon/edit/lines.h"
#include "daemon/edit/structure.h"

namespace save {
namespace {

bool is_include_line(std::string_view line) { return utf8::trim_end(line) == "include:"; }

// A line that ends the block: not empty, and not started by a blank, a tab, "#" or "-".
bool ends_block(std::string_view line) {
  return !line.empty() && std::string_view(" \t#-").find(line.front()) == std::string_view::npos;
}

// One entry line taken apart: the value as written after "- " or "# - " (trimmed), and the name
// that value stands for.
struct EntryLine {
  IncludeEntry entry;
  std::string_view written;
};

std::optional<EntryLine> entry_line_of(std::string_view line) {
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
  std::string_view written = utf8::trim(line);
  line = written;
  while (!line.empty() && line.front() == '"') line.remove_prefix(1);
  while (!line.empty() && line.back() == '"') line.remove_suffix(1);
  return EntryLine{IncludeEntry{std::string(line), enabled}, written};
}

bool has_control(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// Whether YAML reads `name` as written, unquoted, as one list item: no indicator first, no ": "
// or " #" inside (a mapping or a comment), no ":" last, no blanks at the ends.
bool reads_plain(std::string_view name) {
  if (name.empty() || has_control(name)) return false;
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(name.front()) != std::string_view::npos) return false;
  if (name.front() == ' ' || name.back() == ' ' || name.back() == ':') return false;
  return name.find(": ") == std::string_view::npos && name.find(" #") == std::string_view::npos;
}

// `name` as a list item's value: bare when YAML reads it so, else double-quoted. A name holding a
// quotation mark, a backslash or a control character is left as it is: a text that does not load
// is refused by the write that follows.
std::string value_of(std::string_view name) {
  if (reads_plain(name)) return std::string(name);
  if (name.find_first_of("\"\\") != std::string_view::npos || has_control(name)) return std::string(name);
  return "\"" + std::string(name) + "\"";
}

// The value an existing entry line is rewritten with: as the user wrote it (single quotes, escapes,
// a comment after the name), unless it is a bare value YAML would read as a mapping, or double
// quotes that need no escapes (written afresh, so both forms of one name come out alike).
std::string rewritten_value(std::string_view name, std::string_view written) {
  if (written.starts_with('\'')) return std::string(written);
  if (written.starts_with('"')) return written.find('\\') != std::string_view::npos ? std::string(written) : value_of(name);
  if (written.find(": ") != std::string_view::npos || written.ends_with(':')) return value_of(name);
  return std::string(written);
}

// The leading blanks of the block's list: those of its first switched-on entry other than line
// `skip`; two spaces when there is none (then any indentation reads as the one list).
std::string list_indent(const std::vector<std::string>& lines, std::size_t start, std::size_t skip) {
  for (std::size_t i = start + 1; i < lines.size() && !ends_block(lines[i]); ++i) {
    if (i == skip) continue;
    if (auto entry = entry_line_of(lines[i]); entry && entry->entry.enabled)
      return lines[i].substr(0, edit::indentation(lines[i]));
  }
  return "  ";
}

}  // namespace

std::vector<IncludeEntry> read_include_list(std::string_view text) {
  std::vector<IncludeEntry> entries;
  bool inside = false;
  for (std::string_view line : lines::split(text)) {
    if (is_include_line(line)) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (ends_block(line)) break;
    if (auto entry = entry_line_of(line)) entries.push_back(std::move(entry->entry));
  }
  return entries;
}

std::string set_include_entry(std::string_view text, std::string_view name, bool on) {
  // A value that ends the file without a line feed would gain one when the lines are joined again.
  std::string base = edit::with_final_line_feed(text);
  std::vector<std::string> lines = edit::owned_lines(base);
  // An "include:" line inside a text (a quoted scalar over several lines) is not the list.
  edit::Structure structure = edit::read_structure(base);
  auto entry_text = [&](const std::string& indent, const std::string& value) {
    return indent + (on ? "- " : "# - ") + value;
  };
  std::size_t start = 0;
  while (start < lines.size() && !(is_include_line(lines[start]) && structure.may_be_top_key(start, "include"))) ++start;
  if (start == lines.size()) {
    lines.push_back("include:");
    lines.push_back(entry_text("  ", value_of(name)));
    return edit::join_lines(lines, true);
  }
  for (std::size_t i = start + 1; i < lines.size() && !ends_block(lines[i]); ++i) {
    if (auto entry = entry_line_of(lines[i]); entry && entry->entry.name == name) {
      // The line's own value is taken before the line is replaced.
      std::string value = rewritten_value(name, entry->written);
      lines[i] = entry_text(list_indent(lines, start, i), value);
      return edit::join_lines(lines, true);
    }
  }
  std::string line = entry_text(list_indent(lines, start, lines.size()), value_of(name));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(start) + 1, std::move(line));
  return edit::join_lines(lines, true);
}

}  // namespace save
