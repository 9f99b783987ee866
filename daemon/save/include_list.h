// The main file's `include:` list read and switched as text lines: the Packs submenu reads which
// packs are on, and a pack switched off stays in the list as a "# - " entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace save {

struct IncludeEntry {
  std::string name;  // as written, double quotation marks removed (normally "packs/{}.yml")
  bool enabled = false;

  bool operator==(const IncludeEntry&) const = default;
};

// The entries ("- NAME" on, "# - NAME" off) of the first `include:` block, in file order; the
// block ends at the first non-empty line that does not start with a blank, a tab, "#" or "-".
std::vector<IncludeEntry> read_include_list(std::string_view text);

// The text with the entry `name` switched on ("- NAME") or off ("# - NAME") in place; a new entry
// goes first in the block, and a text without `include:` gets the block at its end. Entries are
// written at the indentation of the block's other switched-on entries (two spaces when it has
// none), so a list written at column 0 stays one list; a new name YAML would not read bare (": "
// or " #" in it) is double-quoted, and an existing entry keeps its value as written unless YAML
// would read that as a mapping.
std::string set_include_entry(std::string_view text, std::string_view name, bool on);

}  // namespace save
