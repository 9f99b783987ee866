// Which lines of a configuration text begin its chord items and its variables, as the YAML reader
// sees them. A line inside a value that merely looks like an item (`- keys: b` in a block scalar,
// `b: 1` in a multi-line text) is never taken for one, so an edit never lands inside another value.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace edit {

struct Structure {
  // False when the text does not read as one YAML document: every line may then start an item.
  bool known = false;
  std::vector<bool> chord_items;  // by line (split_lines): an element of the top-level `chords:` list starts here
  std::vector<bool> var_entries;  // by line: a key of the top-level `vars:` mapping starts here

  bool may_start_chord(std::size_t line) const { return !known || (line < chord_items.size() && chord_items[line]); }
  bool may_start_var(std::size_t line) const { return !known || (line < var_entries.size() && var_entries[line]); }
};

Structure read_structure(std::string_view text);

}  // namespace edit
