// Rows of cells as rich text: an HTML table, an RTF table and tab-separated text, for `table:`
// bodies, table files and the last stage of a pipe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/output.h"
#include "core/pipe/value.h"
#include "core/result.h"

namespace pipe_ {

// The largest number of cells in any row; shorter rows are written with empty cells up to it.
std::size_t column_count(const Rows& rows);

// Padding makes a grid of rows × columns cells, which one wide row over many short ones can make
// enormous from a small input. Twice the grid that a 1 MB input can fill evenly is the most a pipe
// renders.
inline constexpr std::size_t MAX_GRID_CELLS = 2'000'000;

// The refusal text when the padded grid of `rows` holds more than MAX_GRID_CELLS cells, else none.
std::optional<std::string> grid_too_large(const Rows& rows);
std::optional<std::string> grid_too_large(std::size_t rows, std::size_t columns);

// `plain` and `tsv` hold the tab-separated text, `html` the wrapped table, `rtf` the table document.
output::RichPayload render_rows(const Rows& rows);

// Comma-separated text read by the CSV reader, then rendered as rows; a padded grid past
// MAX_GRID_CELLS is refused as a pipe's table stage would be ("table: table of …").
qm::Result<output::RichPayload> render_table_text(std::string_view text);

}  // namespace pipe_
