// Tab-separated text of rows: what spreadsheets read from the clipboard.
#pragma once

#include <cstddef>
#include <string>

#include "core/pipe/value.h"

namespace pipe_ {

// Each row's `columns` cells joined by TAB and ended by LF; a TAB or LF inside a cell becomes a space
// so that it cannot split the cell.
std::string rows_tsv(const Rows& rows, std::size_t columns);

}  // namespace pipe_
