// The drawing of a pipe's table, pasted into drawing tools as one rectangle per cell: a grid of
// columns as wide as their longest text, the header row filled grey.
#pragma once

#include <cstddef>

#include "core/diagram/model.h"
#include "core/pipe/value.h"

namespace pipe_ {

// Tables with more cells than this (the cells present, in all rows) are pasted without a drawing.
inline constexpr std::size_t MAX_DRAWN_CELLS = 2000;
// The drawing pads short rows with empty boxes; a ragged table whose padded grid is larger than
// this is pasted without a drawing too, so that one wide row cannot make a million boxes.
inline constexpr std::size_t MAX_DRAWN_GRID = 10 * MAX_DRAWN_CELLS;

// The number of cells present in all rows.
std::size_t cell_count(const Rows& rows);

// True when the table gets a drawing.
bool drawn(const Rows& rows);

// A placed graph of one node per cell ("r{}c{}"), rows of 40 px, no edges.
diagram::Graph table_graph(const Rows& rows);

}  // namespace pipe_
