// A chord item written as a one-line flow mapping (`- {keys: ab, apps: [Mail], text: hi}`) split
// into its entries, so that `set` can swap its body and keep its conditions, group and spacing.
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

// The key of one entry: the text before its first ":", cleaned.
std::string flow_entry_key(std::string_view entry);

// The item's line with the entries whose key is in `drop` taken out and `replacement` ("key: value"
// texts) put where the first of them stood, or at the end when none was there.
std::string rewrite_flow_item(const FlowItem& item, const std::vector<std::string>& drop,
                              const std::vector<std::string>& replacement);

}  // namespace edit
