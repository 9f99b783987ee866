/*
 * Finds the line range of a chord's list item by its keys, and indents lines to fit an item.
 * item_keys reads the keys off a single line; find_block, shared by both overloads of
 * find_chord_block, takes the first line allowed by the structure whose keys match, then measures
 * how far the item reaches.
 */
#include "daemon/edit/chord_block.h"

#include "core/text/utf8.h"
#include "daemon/edit/flow_item.h"
#include "daemon/edit/lines.h"
#include "daemon/edit/scalar.h"

namespace edit {
namespace {

template <class Line>
std::optional<ChordBlock> find_block(const std::vector<Line>& lines, std::string_view keys, const Structure& structure) {
  for (std::size_t first = 0; first < lines.size(); ++first) {
    if (!structure.may_start_chord(first)) continue;
    std::optional<ItemKeys> item = item_keys(lines[first]);
    if (!item || item->keys != keys) continue;
    if (item->flow) return ChordBlock{first, first + 1, true};
    // For "  - keys: ab", "    text: hi", a blank line and "  - keys: cd", the walk stops at the
    // fourth line and steps back over the blank: first 0, end 2.
    std::size_t dash = indentation(lines[first]);
    std::size_t end = first + 1;
    // A line at the dash's indentation or less ends the item, unless the reader says it goes on
    // with the item's value (a quoted text over several lines) and it is no comment.
    auto goes_on = [&](std::size_t i) {
      // Without a known structure this is false and indentation alone decides.
      return structure.known && !structure.starts_node(i) && !utf8::trim_start(lines[i]).starts_with("#");
    };
    while (end < lines.size() && (is_blank(lines[end]) || indentation(lines[end]) > dash || goes_on(end))) ++end;
    while (end > first + 1 && is_blank(lines[end - 1])) --end;
    return ChordBlock{first, end, false};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ItemKeys> item_keys(std::string_view line) {
  line = utf8::trim_start(line);
  if (!line.starts_with("- ")) return std::nullopt;
  std::string_view rest = utf8::trim_start(line.substr(2));
  if (rest.empty()) return std::nullopt;
  if (rest.starts_with("keys:")) return ItemKeys{clean_scalar(rest.substr(5)), false};
  if (!rest.starts_with("{")) return std::nullopt;
  if (auto flow = split_flow_item(rest)) {
    for (const std::string& entry : flow->entries) {
      if (flow_entry_key(entry) != "keys") continue;
      std::size_t colon = key_end(entry, true);
      if (colon == std::string::npos) return std::nullopt;
      return ItemKeys{clean_scalar(std::string_view(entry).substr(colon + 1)), true};
    }
    // A closed mapping without a keys entry stops here, since the search below could hit "keys:"
    // inside another entry's text.
    return std::nullopt;
  }
  // The mapping could not be split, so the value is simply cut at the first comma or closing
  // brace.
  std::size_t at = rest.find("keys:", 1);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = rest.substr(at + 5);
  value = value.substr(0, value.find_first_of(",}"));
  return ItemKeys{clean_scalar(value), true};
}

std::optional<ChordBlock> find_chord_block(const std::vector<std::string_view>& lines, std::string_view keys,
                                           const Structure& structure) {
  return find_block(lines, keys, structure);
}

std::optional<ChordBlock> find_chord_block(const std::vector<std::string>& lines, std::string_view keys,
                                           const Structure& structure) {
  return find_block(lines, keys, structure);
}

std::string indent_line(std::string_view line, std::size_t item_indentation) {
  // The subtraction is unsigned and would wrap below 2. At 4 the line gains two blanks.
  std::size_t extra = item_indentation < 2 ? 0 : item_indentation - 2;
  return std::string(extra, ' ') + std::string(line);
}

}  // namespace edit
