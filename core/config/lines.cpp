#include "core/config/lines.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/text/lines.h"
#include "core/text/utf8.h"

namespace config {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// utf8::trim_start, without a call for the ASCII spaces that indent nearly every line: only a
// character past them that is not ASCII is left to the library.
std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_ascii_space(s[i])) ++i;
  s.remove_prefix(i);
  if (!s.empty() && static_cast<unsigned char>(s.front()) >= 0x80) return utf8::trim_start(s);
  return s;
}

// utf8::trim with the same shortcut at both ends.
std::string_view trim(std::string_view s) {
  s = trim_start(s);
  std::size_t end = s.size();
  while (end > 0 && is_ascii_space(s[end - 1])) --end;
  s = s.substr(0, end);
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0x80) return utf8::trim_end(s);
  return s;
}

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

bool is_dash_line(std::string_view line) { return starts_with(trim_start(line), "- "); }

std::size_t indentation(std::string_view line) { return line.size() - trim_start(line).size(); }

// A line past its indentation and its item dashes.
std::string_view item_text(std::string_view line) { return trim_start(strip_dashes(trim_start(line))); }

// The `keys:` value of a line, when the line holds that key after its dashes and braces.
// `all_braces` strips every leading "{" and also ends the value at "#"; "}" and "," always end it.
// `s` is the line as item_text leaves it, worked out once for both readings.
std::optional<std::string_view> keys_value(std::string_view s, bool all_braces) {
  if (all_braces) {
    while (starts_with(s, "{")) s.remove_prefix(1);
  } else if (starts_with(s, "{")) {
    s.remove_prefix(1);
  }
  s = trim_start(s);
  if (!starts_with(s, "keys:")) return std::nullopt;
  s.remove_prefix(5);
  if (all_braces) s = trim(s);  // find_chord_line trims before cutting, the body search after
  s = s.substr(0, first_stop(s, all_braces));
  return quotes_stripped(trim(s));
}

// The line that starts at `start` ("\r" before its "\n" dropped), as lines::split cuts it.
std::string_view line_at(std::string_view text, std::size_t start) {
  std::string_view line;
  lines::next(text, start, line);
  return line;
}

// Where the line before the one at `start` (> 0) starts.
std::size_t previous_line(std::string_view text, std::size_t start) {
  if (start < 2) return 0;
  std::size_t nl = text.rfind('\n', start - 2);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

}  // namespace

std::string strip_quotes(std::string_view text) { return std::string(quotes_stripped(text)); }

namespace {

// The two readings of a line's `keys:` value (line_values).
struct KeysValues {
  std::optional<std::string_view> chord;  // as find_chord_line reads it
  std::optional<std::string_view> body;   // as body_line reads it
};

KeysValues line_values(std::string_view text, std::size_t start) {
  std::string_view item = item_text(line_at(text, start));
  // Without a "#" or a leading "{" the two readings give the same value.
  std::optional<std::string_view> chord = keys_value(item, true);
  return {chord, item.find('#') == std::string_view::npos && !starts_with(item, "{") ? chord : keys_value(item, false)};
}

// Calls `f(start, number)` for each line that may hold `keys:`, in order: where it starts and its
// number, counted from 0. One search through the whole text finds those few lines; the newlines
// before each are counted on the way.
template <class F>
void each_keys_line(std::string_view text, F f) {
  std::size_t start = 0;
  std::size_t number = 0;
  bool found = false;       // a line has been given
  std::size_t counted = 0;  // newlines before this are counted
  for (std::size_t at = text.find("keys:"); at != std::string_view::npos; at = text.find("keys:", at + 5)) {
    // memchr from newline to newline: cheaper than counting byte by byte, and the last newline
    // found gives the line's start without a search back.
    const char* end = text.data() + at;
    std::size_t was = start;
    for (const char* p = text.data() + counted;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p) {
      start = static_cast<std::size_t>(p - text.data()) + 1;
      ++number;
    }
    counted = at;
    if (!found || start != was) f(start, number);
    found = true;
  }
}

}  // namespace

ChordLines::ChordLines(std::string_view text) : text_(text) {
  // Each line's values first, then the index in one pass that fetches its slots a few lines
  // ahead: entered one by one between the reading of lines, every slot's cache miss stalls.
  struct LineValues {
    LineAt line;
    KeysValues values;
  };
  std::vector<LineValues> lines;
  each_keys_line(text, [&](std::size_t start, std::size_t number) {
    lines.push_back(LineValues{LineAt{start, number}, line_values(text, start)});
  });
  index_.reserve(lines.size());
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + kAhead < lines.size() && lines[i + kAhead].values.chord) index_.prefetch(*lines[i + kAhead].values.chord);
    note(lines[i].line, lines[i].values.chord, lines[i].values.body, false);
  }
}

ChordLines::ChordLines(std::string_view text, const std::vector<std::string_view>& wanted) : text_(text) {
  // The index holds the wanted keys alone and is small enough to stay in the cache: each line is
  // looked up as it is read.
  index_.reserve(wanted.size());
  for (std::string_view keys : wanted) index_.try_emplace(keys, FirstLines{});
  each_keys_line(text, [&](std::size_t start, std::size_t number) {
    KeysValues values = line_values(text, start);
    note(LineAt{start, number}, values.chord, values.body, true);
  });
}

void ChordLines::note(LineAt line, std::optional<std::string_view> chord, std::optional<std::string_view> body,
                      bool wanted) {
  // Only a value's first line counts under each reading.
  auto entry = [&](std::string_view value) -> FirstLines* {
    if (!wanted) return &index_.try_emplace(value, FirstLines{}).first->second;
    auto found = index_.find(value);
    return found == index_.end() ? nullptr : &found->second;
  };
  if (chord) {
    if (FirstLines* first = entry(*chord); first != nullptr && !first->has_chord) first->chord = line, first->has_chord = true;
  }
  if (body) {
    if (FirstLines* first = entry(*body); first != nullptr && !first->has_body) first->body = line, first->has_body = true;
  }
}

const ChordLines::FirstLines* ChordLines::first_lines(std::string_view keys) const {
  auto found = index_.find(keys);
  return found == index_.end() ? nullptr : &found->second;
}

// The nearest dash line at or above `line`, or `line` itself.
ChordLines::LineAt ChordLines::item_start(LineAt line) const {
  for (LineAt at = line;; at = LineAt{previous_line(text_, at.start), at.number - 1}) {
    if (is_dash_line(line_at(text_, at.start))) return at;
    if (at.number == 0) return line;
  }
}

std::size_t ChordLines::chord_line(std::string_view keys) const {
  const FirstLines* first = first_lines(keys);
  return first == nullptr || !first->has_chord ? 0 : first->chord.number + 1;
}

std::size_t ChordLines::body_line(std::string_view keys, std::string_view field) const {
  const FirstLines* first = first_lines(keys);
  if (first == nullptr || !first->has_body) return 0;
  const LineAt keys_line = first->body;
  LineAt at = item_start(keys_line);
  // lines::next gives each line and where the next starts from one search for its newline.
  std::string_view line;
  for (std::size_t next = at.start; lines::next(text_, next, line); at = LineAt{next, at.number + 1}) {
    std::string_view trimmed = trim_start(line);
    if (at.number > keys_line.number && starts_with(trimmed, "- ")) break;
    if (starts_with(strip_dashes(trimmed), field)) return at.number + 1;
  }
  return keys_line.number + 1;
}

std::pair<std::size_t, std::vector<std::size_t>> ChordLines::context_lines(std::string_view keys) const {
  const FirstLines* first = first_lines(keys);
  if (first == nullptr || !first->has_chord) return {0, {}};
  const LineAt start = item_start(first->chord);
  std::size_t item_indent = indentation(line_at(text_, start.start));
  std::vector<std::size_t> found;
  found.reserve(4);  // a few contexts are the rule: the list then never grows
  bool in_contexts = false;
  std::size_t least_column = 0;
  std::optional<std::size_t> item_column;
  LineAt at = start;
  std::string_view line;
  for (std::size_t next = at.start; lines::next(text_, next, line); at = LineAt{next, at.number + 1}) {
    std::string_view trimmed = trim_start(line);
    if (trimmed.empty() || starts_with(trimmed, "#")) continue;
    std::size_t indent = line.size() - trimmed.size();
    bool dash = starts_with(trimmed, "- ");
    if (at.number > start.number && ((indent <= item_indent && dash) || indent < item_indent)) break;
    if (!in_contexts) {
      if (starts_with(strip_dashes(trimmed), "contexts:")) {
        in_contexts = true;
        least_column = indent + (dash ? 2 : 0);
      }
      continue;
    }
    if (!item_column) {
      if (!dash || indent < least_column) break;
      found.push_back(at.number + 1);
      item_column = indent;
      continue;
    }
    if (indent < *item_column) break;
    if (indent == *item_column) {
      if (!dash) break;
      found.push_back(at.number + 1);
    }
  }
  return {first->chord.number + 1, std::move(found)};
}

std::size_t find_chord_line(std::string_view text, std::string_view keys) { return ChordLines(text).chord_line(keys); }

}  // namespace config
