// The flattened view through which the commands look at a loaded configuration: one row per
// chord, saying where it fires, where it is written and what it gives, and one row per
// `contexts:` branch. `list`, `explain`, `add` and the editing commands all read rows.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/config/lines.h"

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

// One file's text with its lines indexed, so that finding each chord costs a lookup and a whole
// listing one pass over every file. It is never copied: the index points into the text.
struct CachedFile {
  explicit CachedFile(std::string content) : text(std::move(content)), lines(text) {}
  CachedFile(const CachedFile&) = delete;
  CachedFile& operator=(const CachedFile&) = delete;

  std::string text;
  config::ChordLines lines;
};

// File path → indexed text, each file read at most once per walk; an unreadable file is empty.
using FileCache = std::map<std::string, CachedFile>;

// One text per condition: the application pattern, "site {host}{path}" or "title \"{pattern}\"";
// ["everywhere"] for none.
std::vector<std::string> describe_when(const std::vector<when::When>& conditions);

// The row of one chord; its line is looked up in the chord's file through the cache.
ListRow chord_row(const config::Chord& chord, FileCache& cache);

// The rows of the configuration's chords with exactly these keys, in configuration order.
std::vector<ListRow> rows_with_keys(const config::Config& config, std::string_view keys);

// One step of `list`'s walk from `position` in the chord order: the next chord that may fire in
// `app` (every chord when there is none), judged from its conditions alone; none at the end.
std::optional<ListRow> next_row_for_app(std::size_t& position, const config::Config& config, FileCache& cache,
                                        const std::optional<std::string>& app);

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
