// Finding a chord's list item among a file's lines: the item line that names its keys, and how
// far the item reaches below it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/edit/structure.h"

namespace edit {

struct ItemKeys {
  std::string keys;
  bool flow = false;  // a one-line flow mapping such as `- {keys: ab, text: hi}`
};

// Where one chord item sits in a line list.
struct ChordBlock {
  std::size_t first = 0;  // the line starting with "- "
  std::size_t end = 0;    // one past the item's last line
  bool flow = false;

  bool operator==(const ChordBlock&) const = default;
};

// The keys of a chord item when `line` starts one: "- keys: K" (block form) or "- {... keys: K ...}"
// (flow form: the mapping's own `keys` entry, not a "keys:" inside another entry's text, when the
// mapping closes on the line). The keys must stand on the item's first line.
std::optional<ItemKeys> item_keys(std::string_view line);

// The first item whose keys are exactly `keys`. A block item runs until the next non-blank line
// indented no deeper than its dash, without the blank lines at its end. Only lines where
// `structure` says a chord item starts are looked at.
std::optional<ChordBlock> find_chord_block(const std::vector<std::string_view>& lines, std::string_view keys,
                                           const Structure& structure = {});
std::optional<ChordBlock> find_chord_block(const std::vector<std::string>& lines, std::string_view keys,
                                           const Structure& structure = {});

// A line rendered for an item at two spaces, moved to line up with an item at `item_indentation`.
std::string indent_line(std::string_view line, std::size_t item_indentation);

}  // namespace edit
