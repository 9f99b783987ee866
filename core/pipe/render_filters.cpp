// The final stages: md (markdown, or rows as a markdown table) and table (rows, or text whose format
// is detected).
#include <fmt/format.h>

#include "core/pipe/filter.h"
#include "core/pipe/table.h"
#include "core/text/utf8.h"

namespace pipe_ {

namespace {

// The placeholder takes TSV or CSV, whichever was tried last.
constexpr std::string_view NOT_A_TABLE =
    "input is not JSON, TSV or CSV (tried {}: needs 2+ rows of the same 2+ columns)";

// A cell must not end its own cell or line: `|` is escaped and line breaks become <br>.
void append_markdown_cell(std::string& out, std::string_view cell) {
  // Pipes are escaped first, then breaks are replaced in the result, with CRLF counting as one:
  // a|b, CRLF, c becomes a\|b<br>c.
  std::string escaped;
  for (char c : cell) {
    if (c == '|') escaped.push_back('\\');
    escaped.push_back(c);
  }
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\r' && i + 1 < escaped.size() && escaped[i + 1] == '\n') {
      out += "<br>";
      ++i;
    } else if (escaped[i] == '\n') {
      out += "<br>";
    } else {
      out.push_back(escaped[i]);
    }
  }
}

// Pads short rows with empty cells up to width: the rows {a, b} and {1} give "| a | b |", "| --- |
// --- |" and "| 1 |  |".
std::string markdown_table(const Rows& rows) {
  std::size_t width = column_count(rows);
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out.push_back('\n');
    out += "| ";
    for (std::size_t c = 0; c < width; ++c) {
      if (c > 0) out += " | ";
      if (c < rows[r].size()) append_markdown_cell(out, rows[r][c]);
    }
    out += " |";
    // The dashes must directly follow the first row, or the Markdown parser sees no table.
    if (r == 0) {
      out += "\n|";
      for (std::size_t c = 0; c < width; ++c) out += " --- |";
    }
  }
  return out;
}

// The CSV reader accepts nearly any text, so this shape test is what turns prose away: "Hello,
// world" reads as a single row and is refused.
bool is_table_shape(const Rows& rows) {
  if (rows.size() < 2 || rows[0].size() < 2) return false;
  for (const Row& row : rows)
    if (row.size() != rows[0].size()) return false;
  return true;
}

FilterResult detect_table(std::string text) {
  std::string_view start = utf8::trim_start(text);
  if (start.starts_with('[') || start.starts_with('{')) {
    // Parses a copy, because text is still needed when JSON fails: "[x],1" goes on to be tried as
    // CSV, and the JSON error is dropped. Rows from JSON skip the shape test, so [1,2] makes a
    // one-column table.
    if (auto rows = json(Value{Value::Text{text}}); rows.ok())
      return Value{Value::Table{std::move(std::get<Value::Rows>(rows->v).rows)}};
  }
  std::string_view first_line = start.substr(0, start.find('\n'));
  // Settled before text is moved from, since first_line and start are views into it. Only the
  // first line counts; a tab further down does not select TSV.
  bool tabbed = first_line.find('\t') != std::string_view::npos;
  std::string_view format = tabbed ? "TSV" : "CSV";
  auto rows = tabbed ? tsv(Value{Value::Text{std::move(text)}}) : csv(Value{Value::Text{std::move(text)}});
  if (rows.ok()) {
    auto& read = std::get<Value::Rows>(rows->v).rows;
    if (is_table_shape(read)) return Value{Value::Table{std::move(read)}};
  }
  return qm::fail(fmt::format(NOT_A_TABLE, format));
}

}  // namespace

// Only prepares Markdown source; text passes through unchanged and nothing is rendered here.
FilterResult md(Value value) {
  return std::visit(
      [](auto& v) -> FilterResult {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Value::Text> || std::is_same_v<T, Value::Markdown>) {
          return Value{Value::Markdown{std::move(v.text)}};
        } else if constexpr (std::is_same_v<T, Value::Lines>) {
          return Value{Value::Markdown{join_lines(v.items)}};
        } else {
          // The padded grid can far outgrow its input: 1000 rows, one of them 1000 cells wide,
          // would need a million cells. Hence the check before markdown_table builds anything.
          if (auto too_large = grid_too_large(v.rows)) return qm::fail(std::move(*too_large));
          return Value{Value::Markdown{markdown_table(v.rows)}};
        }
      },
      value.v);
}

FilterResult table(Value value) {
  return std::visit(
      [](auto& v) -> FilterResult {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Value::Text> || std::is_same_v<T, Value::Markdown>) {
          return detect_table(std::move(v.text));
        } else if constexpr (std::is_same_v<T, Value::Lines>) {
          // Each line becomes a one-cell row, with no format detection, so commas and tabs stay in
          // the cell.
          Value::Table out;
          out.rows.reserve(v.items.size());
          for (std::string& item : v.items) out.rows.push_back({std::move(item)});
          return Value{std::move(out)};
        } else {
          // Rows already split are taken as they stand, uneven lengths included; the shape test
          // applies only to detected text.
          return Value{Value::Table{std::move(v.rows)}};
        }
      },
      value.v);
}

}  // namespace pipe_
