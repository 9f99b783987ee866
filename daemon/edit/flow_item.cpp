/*
 * Cuts a one-line flow mapping into head, entries and tail without changing a byte: the head ends
 * with the opening brace, the tail starts at the closing one, and joining the entries with commas
 * gives the line back.
 */
#include "daemon/edit/flow_item.h"

#include "core/text/utf8.h"
#include "daemon/edit/scalar.h"

namespace edit {
namespace {

// A quotation mark opens a quoted scalar only where a scalar starts; elsewhere (it's) it is text.
bool starts_scalar(std::string_view before) {
  // In {text: it's} the part before the mark is "text: it", which ends in a letter, so the mark
  // opens no quote.
  std::string_view t = utf8::trim_end(before);
  return t.empty() || std::string_view("{[,:").find(t.back()) != std::string_view::npos;
}


}  // namespace

std::optional<FlowItem> split_flow_item(std::string_view line) {
  std::size_t open = line.find('{');
  if (open == std::string_view::npos) return std::nullopt;
  FlowItem item;
  item.head = std::string(line.substr(0, open + 1));
  int depth = 0;
  std::size_t entry_start = open + 1;
  for (std::size_t i = open + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"' && starts_scalar(line.substr(entry_start, i - entry_start))) {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\') ++i;
      }
      if (i >= line.size()) return std::nullopt;
    } else if (c == '\'' && starts_scalar(line.substr(entry_start, i - entry_start))) {
      // '' inside single quotes is one quotation mark
      for (++i; i < line.size(); ++i) {
        if (line[i] != '\'') continue;
        if (i + 1 < line.size() && line[i + 1] == '\'') ++i;
        else break;
      }
      if (i >= line.size()) return std::nullopt;
    } else if (c == '[' || c == '{') {
      // Commas inside nested brackets must not split, so {a: [1, 2], b: 3} has two entries.
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == '}') {
      item.entries.emplace_back(line.substr(entry_start, i - entry_start));
      item.tail = std::string(line.substr(i));
      return item;
    } else if (c == ',' && depth == 0) {
      item.entries.emplace_back(line.substr(entry_start, i - entry_start));
      entry_start = i + 1;
    }
  }
  return std::nullopt;
}

// When key_end finds no colon it gives npos, and the whole entry is taken as the key.
std::string flow_entry_key(std::string_view entry) { return clean_scalar(entry.substr(0, key_end(entry, true))); }

}  // namespace edit
