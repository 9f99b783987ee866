/*
 * Turns rows into parallel clipboard forms that all share one column count, that of the widest
 * row, so short rows are padded alike in each. The size check is separate from the rendering:
 * render_rows does not refuse anything, so callers check first, as render_table_text does.
 */
#include "core/pipe/table.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/pipe/csv.h"
#include "core/pipe/html.h"
#include "core/pipe/rtf.h"
#include "core/pipe/tsv.h"
#include "core/text/markup.h"

namespace pipe_ {

namespace {

std::string rows_html(const Rows& rows, std::size_t columns) {
  // "<tr>…</tr>" a row and "<td>…</td>" a cell around the cells' text, then "</table>".
  std::string table;
  // Each row costs 9 bytes of tags plus 9 per cell, and the closing table tag 8: 2 rows of 3
  // columns take 2 * (9 + 27) + 8 = 80 beside the wrapper and the text. Escaping may lengthen the
  // text past this, and the string then grows as usual.
  table.reserve(HTML_WRAP_OPEN.size() + HTML_TABLE_TAG.size() + rows.size() * (9 + columns * 9) + 8 + cell_bytes(rows) +
                HTML_WRAP_CLOSE.size());
  table += HTML_WRAP_OPEN;
  table += HTML_TABLE_TAG;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string_view tag = r == 0 ? "th" : "td";
    table += "<tr>";
    for (std::size_t c = 0; c < columns; ++c) {
      table.push_back('<');
      table += tag;
      table.push_back('>');
      if (c < rows[r].size()) markup::append_escaped(table, rows[r][c]);
      table += "</";
      table += tag;
      table.push_back('>');
    }
    table += "</tr>";
  }
  table += "</table>";
  table += HTML_WRAP_CLOSE;
  return table;
}

}  // namespace

std::size_t column_count(const Rows& rows) {
  std::size_t columns = 0;
  for (const Row& row : rows) columns = std::max(columns, row.size());
  return columns;
}

std::optional<std::string> grid_too_large(std::size_t rows, std::size_t columns) {
  // The limit itself is allowed: 1,000 rows by 2,000 columns pass, 1,001 rows are refused, even if
  // only one row is that wide.
  if (rows * columns <= MAX_GRID_CELLS) return std::nullopt;
  return fmt::format("table of {} rows by {} columns is too large (at most {} cells)", rows, columns,
                     MAX_GRID_CELLS);
}

std::optional<std::string> grid_too_large(const Rows& rows) { return grid_too_large(rows.size(), column_count(rows)); }

output::RichPayload render_rows(const Rows& rows) {
  std::size_t columns = column_count(rows);
  output::RichPayload payload;
  payload.tsv = rows_tsv(rows, columns);
  payload.plain = payload.tsv;
  payload.html = rows_html(rows, columns);
  payload.rtf = rows_rtf(rows, columns);
  return payload;
}

qm::Result<output::RichPayload> render_table_text(std::string_view text) {
  auto rows = parse_csv(text);
  if (!rows) return qm::fail(std::move(rows).error());
  // Must come before render_rows, which pads every row in full.
  if (auto too_large = grid_too_large(*rows)) return qm::fail("table: " + *too_large);
  return render_rows(*rows);
}

}  // namespace pipe_
