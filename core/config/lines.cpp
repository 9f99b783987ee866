#include "core/config/lines.h"

#include <optional>

#include "core/text/lines.h"
#include "core/text/utf8.h"

namespace config {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_quote(char c) { return c == '\'' || c == '"'; }

// strip_quotes as a view into the same text. (Loops of their own: the library's character-set
// searches call memchr once per character, and every line of a large file comes through here.)
std::string_view quotes_stripped(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_quote(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && is_quote(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Where the first of the `stops` characters stands in `s`, or its size.
std::size_t first_stop(std::string_view s, bool at_hash) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '}' || c == ',' || (at_hash && c == '#')) return i;
  }
  return s.size();
}

std::string_view strip_dashes(std::string_view s) {
  while (starts_with(s, "- ")) s.remove_prefix(2);
  return s;
}

bool is_dash_line(std::string_view line) { return starts_with(utf8::trim_start(line), "- "); }

std::size_t indentation(std::string_view line) { return line.size() - utf8::trim_start(line).size(); }

// A line past its indentation and its item dashes.
std::string_view item_text(std::string_view line) { return utf8::trim_start(strip_dashes(utf8::trim_start(line))); }

// The `keys:` value of a line, when the line holds that key after its dashes and braces.
// `all_braces` strips every leading "{" and also ends the value at "#"; "}" and "," always end it.
// `s` is the line as item_text leaves it, worked out once for both readings.
std::optional<std::string_view> keys_value(std::string_view s, bool all_braces) {
  if (all_braces) {
    while (starts_with(s, "{")) s.remove_prefix(1);
  } else if (starts_with(s, "{")) {
    s.remove_prefix(1);
  }
  s = utf8::trim_start(s);
  if (!starts_with(s, "keys:")) return std::nullopt;
  s.remove_prefix(5);
  if (all_braces) s = utf8::trim(s);  // find_chord_line trims before cutting, the body search after
  s = s.substr(0, first_stop(s, all_braces));
  return quotes_stripped(utf8::trim(s));
}

// The nearest dash line at or above `index`, or `index` itself.
std::size_t item_start(const std::vector<std::string_view>& lines, std::size_t index) {
  for (std::size_t i = index + 1; i-- > 0;) {
    if (is_dash_line(lines[i])) return i;
  }
  return index;
}

}  // namespace

std::string strip_quotes(std::string_view text) { return std::string(quotes_stripped(text)); }

ChordLines::ChordLines(std::string_view text) : lines_(lines::split(text)) {
  // The lines that may hold `keys:` are gathered first, so that each index is sized once.
  // Most lines hold no `keys:` at all: one search through the whole text finds the few that may,
  // and the line cursor only moves forward.
  std::vector<std::size_t> candidates;
  std::size_t line = 0;
  for (std::size_t at = text.find("keys:"); at != std::string_view::npos; at = text.find("keys:", at + 5)) {
    while (line < lines_.size() && static_cast<std::size_t>(lines_[line].data() - text.data()) + lines_[line].size() < at + 5) {
      ++line;
    }
    if (line == lines_.size()) break;
    if (candidates.empty() || candidates.back() != line) candidates.push_back(line);
  }
  chord_index_.reserve(candidates.size());
  body_index_.reserve(candidates.size());
  for (std::size_t i : candidates) {
    std::string_view item = item_text(lines_[i]);
    // Only a value's first line counts: try_emplace keeps it.
    if (auto value = keys_value(item, true)) chord_index_.try_emplace(*value, i);
    if (auto value = keys_value(item, false)) body_index_.try_emplace(*value, i);
  }
}

std::size_t ChordLines::chord_line(std::string_view keys) const {
  auto line = chord_index_.find(keys);
  return line == chord_index_.end() ? 0 : line->second + 1;
}

std::size_t ChordLines::body_line(std::string_view keys, std::string_view field) const {
  auto found = body_index_.find(keys);
  if (found == body_index_.end()) return 0;
  std::size_t keys_line = found->second;
  for (std::size_t i = item_start(lines_, keys_line); i < lines_.size(); ++i) {
    if (i > keys_line && is_dash_line(lines_[i])) break;
    if (starts_with(strip_dashes(utf8::trim_start(lines_[i])), field)) return i + 1;
  }
  return keys_line + 1;
}

std::pair<std::size_t, std::vector<std::size_t>> ChordLines::context_lines(std::string_view keys) const {
  std::size_t chord_line = this->chord_line(keys);
  if (chord_line == 0) return {0, {}};
  const std::vector<std::string_view>& lines = lines_;
  std::size_t start = item_start(lines, chord_line - 1);
  std::size_t item_indent = indentation(lines[start]);
  std::vector<std::size_t> found;
  bool in_contexts = false;
  std::size_t least_column = 0;
  std::optional<std::size_t> item_column;
  for (std::size_t i = start; i < lines.size(); ++i) {
    std::string_view trimmed = utf8::trim_start(lines[i]);
    if (trimmed.empty() || starts_with(trimmed, "#")) continue;
    std::size_t indent = indentation(lines[i]);
    bool dash = starts_with(trimmed, "- ");
    if (i > start && ((indent <= item_indent && dash) || indent < item_indent)) break;
    if (!in_contexts) {
      if (starts_with(strip_dashes(trimmed), "contexts:")) {
        in_contexts = true;
        least_column = indent + (dash ? 2 : 0);
      }
      continue;
    }
    if (!item_column) {
      if (!dash || indent < least_column) break;
      found.push_back(i + 1);
      item_column = indent;
      continue;
    }
    if (indent < *item_column) break;
    if (indent == *item_column) {
      if (!dash) break;
      found.push_back(i + 1);
    }
  }
  return {chord_line, found};
}

std::size_t find_chord_line(std::string_view text, std::string_view keys) { return ChordLines(text).chord_line(keys); }

}  // namespace config
