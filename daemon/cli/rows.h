// The flattened view through which the commands look at a loaded configuration: one row per
// chord, saying where it fires, where it is written and what it gives, and one row per
// `contexts:` branch. `list`, `explain`, `add` and the editing commands all read rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/write.h"

namespace agent {

struct ContextRow {
  std::vector<std::string> when;  // ["default"] for the `default: true` branch
  std::string kind;
  std::uint64_t line = 0;
  bool secret = false;
  std::string preview;
};

struct ListRow {
  std::string keys;
  std::string kind;                // text, md, table, diagram, other, image, action or run
  std::vector<std::string> where;  // ["everywhere"] when the chord has no conditions
  std::string file;
  std::uint64_t line = 0;          // 0 when the item cannot be found in the file
  bool secret = false;
  std::string preview;
  std::vector<ContextRow> contexts;
};

// The first 120 characters of `text`, with "…" appended when it is longer.
std::string preview(std::string_view text);

// `text` with every line feed shown as "⏎", for one-line listings.
std::string one_line(std::string_view text);

// `list`'s text of one row: keys, kind, where and place in padded columns, then the preview (or
// the number of contexts) and a line per context.
std::string list_text(const ListRow& row);

// `explain`'s sentence about one row, with a numbered line per context.
std::string explain_text(const ListRow& row);

}  // namespace agent

namespace cli {

// The rows as JSON objects; `contexts` only on rows that have them.
json::Array rows_to_json(const std::vector<agent::ListRow>& rows);

}  // namespace cli
