// The drawing of a pipe's table, pasted into drawing tools as one rectangle per cell: a grid of
// columns as wide as their longest text, the header row filled grey.
#pragma once

#include <cstddef>

#include "core/diagram/model.h"
#include "core/pipe/value.h"

namespace pipe_ {

// Tables with more cells than this are pasted without a drawing.
inline constexpr std::size_t MAX_DRAWN_CELLS = 2000;

// A placed graph of one node per cell ("r{}c{}"), rows of 40 px, no edges.
diagram::Graph table_graph(const Rows& rows);

}  // namespace pipe_
