// The pipe's filters: one row of FILTERS per stage name, in the order that lists them to the user.
// Each filter consumes the current value and gives the next one or the error text that ends the
// pipe (the runner puts the stage's name in front of it).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/pipe/value.h"
#include "core/result.h"

namespace pipe_ {

using FilterResult = qm::Result<Value>;

struct Filter {
  std::string_view name;
  std::string_view help;
  FilterResult (*run)(Value);
  // Must be the pipe's last stage: it makes Markdown or a Table, which nothing else takes.
  bool last;
};

// Readers: text into rows.
FilterResult csv(Value value);
FilterResult tsv(Value value);
FilterResult json(Value value);
// Final stages: rich text.
FilterResult md(Value value);
FilterResult table(Value value);
// Text mappings over text, lines or cells.
FilterResult upper(Value value);
FilterResult lower(Value value);
FilterResult trim(Value value);
// Line filters.
FilterResult lines(Value value);
FilterResult sort(Value value);
FilterResult uniq(Value value);

inline constexpr std::array<Filter, 11> FILTERS{{
    {"csv", "parse CSV into rows (first row = header)", &csv, false},
    {"tsv", "parse tab-separated text into rows", &tsv, false},
    {"json", "parse a JSON array of objects into rows", &json, false},
    {"md", "render markdown (or rows) as rich text", &md, true},
    {"table", "render rows as a real table (CSV/TSV/JSON auto-detected)", &table, true},
    {"upper", "UPPER CASE", &upper, false},
    {"lower", "lower case", &lower, false},
    {"trim", "strip surrounding whitespace", &trim, false},
    {"lines", "one item per line (blank lines dropped)", &lines, false},
    {"sort", "sort lines (rows: keep the header)", &sort, false},
    {"uniq", "drop repeated lines / rows, keep the first", &uniq, false},
}};

// Error texts shared by several filters.
inline constexpr std::string_view EXPECTS_TEXT = "expects text";
inline constexpr std::string_view AFTER_FINAL_STAGE = "comes after a final stage";

// Text cut at LF (a CR before it going with it), lines that are empty or only white space dropped,
// the others kept as they are; Lines come back unchanged; anything else "expects text".
qm::Result<std::vector<std::string>> split_lines(Value value);

// `map` applied to the text, every line or every cell (header included), the variant kept;
// Markdown and Table come from a final stage and fail.
FilterResult map_text(Value value, std::string (*map)(std::string_view));

// Items joined with LF, no LF after the last.
std::string join_lines(const std::vector<std::string>& items);

}  // namespace pipe_
