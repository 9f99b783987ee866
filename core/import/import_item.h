// What each import reader hands to the key step: the source's entries in order, before their keys
// are settled, and the reader's notes on what it could not read.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace import_ {

struct ImportItem {
  std::string text;                 // the body as read; possibly empty
  std::optional<std::string> keys;  // the source's own key
  std::optional<std::string> group;
  std::string origin;               // names the entry in notes: "line 3", "item 2", "match 1 (:sig)"
};

struct ImportReading {
  std::vector<ImportItem> items;
  std::vector<std::string> notes;
};

ImportReading read_table(std::string_view text, char delimiter);
ImportReading read_json(std::string_view text);
ImportReading read_pack(std::string_view text);
ImportReading read_markdown(std::string_view text);
ImportReading read_espanso(std::string_view text);

// Other tools write triggers as ":sig"; our keys have no colons.
inline std::string strip_leading_colons(std::string_view s) {
  return std::string(s.substr(std::min(s.find_first_not_of(':'), s.size())));
}

}  // namespace import_
