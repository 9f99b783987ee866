// A `when:` value as the configuration file writes it, before its conditions are parsed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace when {

// One element of a `when:` value: the shorthand text, or a mapping of text keys to text values
// held in ascending byte order of the keys (a repeated key keeps its later value).
struct WhenItem {
  enum class Kind { Text, Map };
  Kind kind = Kind::Text;
  std::string text;
  std::map<std::string, std::string> map;
  bool operator==(const WhenItem&) const = default;
};

// A `when:` value: one item, or a list of items in file order.
struct WhenSpec {
  enum class Kind { One, List };
  Kind kind = Kind::One;
  std::vector<WhenItem> items;  // exactly one for One
  bool operator==(const WhenSpec&) const = default;
};

}  // namespace when
