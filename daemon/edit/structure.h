// Which lines of a configuration text begin its top-level keys, its chord items and its variables,
// as the YAML reader sees them. A line inside a value that merely looks like an item (`- keys: b` in a block scalar,
// `b: 1` in a multi-line text) is never taken for one, so an edit never lands inside another value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace edit {

struct Structure {
  // False when the text does not read as one YAML document: every line may then start an item.
  bool known = false;
  std::vector<bool> chord_items;  // by line (split_lines): an element of the top-level `chords:` list starts here
  std::vector<bool> chord_fields;  // by line: a key of a chord item (`text:`, `group:` …) starts here
  std::vector<bool> var_entries;  // by line: a key of the top-level `vars:` mapping starts here
  std::vector<std::pair<std::string, std::size_t>> top_keys;  // each top-level key and its line

  // A line such as "chords:" is the top-level key only where the reader found that key.
  bool may_be_top_key(std::size_t line, std::string_view key) const {
    if (!known) return true;
    for (const auto& [name, at] : top_keys) {
      if (name == key && at == line) return true;
    }
    return false;
  }
  // The line of the first top-level key after `line`, or `end` when the reader found none before it:
  // where the value of the key on `line` ends at the latest.
  std::size_t next_top_key(std::size_t line, std::size_t end) const {
    for (const auto& [name, at] : top_keys) {
      if (at > line && at < end) end = at;
    }
    return end;
  }
  // A line the reader knows for the start of a top-level key or of a chord item: a line that
  // merely stands at a low indentation (a quoted text going on at column 0) is neither.
  bool starts_node(std::size_t line) const {
    if (line < chord_items.size() && chord_items[line]) return true;
    for (const auto& entry : top_keys) {
      if (entry.second == line) return true;
    }
    return false;
  }
  // A line that starts a key of a chord item; where the reader does not know, any line may.
  bool may_start_field(std::size_t line) const { return !known || (line < chord_fields.size() && chord_fields[line]); }
  bool may_start_chord(std::size_t line) const { return !known || (line < chord_items.size() && chord_items[line]); }
  bool may_start_var(std::size_t line) const { return !known || (line < var_entries.size() && var_entries[line]); }
};

Structure read_structure(std::string_view text);

// True when line `at` is the document end marker "..." with nothing but blank and comment lines
// after it (a line of dots inside a quoted text goes on with that text).
bool ends_document(const std::vector<std::string_view>& lines, std::size_t at);
bool ends_document(const std::vector<std::string>& lines, std::size_t at);

}  // namespace edit
