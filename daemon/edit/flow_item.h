// A chord item written as a one-line flow mapping (`- {keys: ab, apps: [Mail], text: hi}`) split
// into its entries: its own keys are found among them, and `set` carries the others over when it
// writes the item anew.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace edit {

struct FlowItem {
  std::string head;                  // up to and including the opening "{"
  std::vector<std::string> entries;  // the raw text between the top-level commas, blanks kept
  std::string tail;                  // from the closing "}" on (a comment after it included)
};

// None when the line holds no flow mapping that closes on it.
std::optional<FlowItem> split_flow_item(std::string_view line);

// The key of one entry: the text before the ":" that ends its key (edit::key_end), cleaned.
std::string flow_entry_key(std::string_view entry);

}  // namespace edit
