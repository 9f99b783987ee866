/*
 * Writes padded rows as text, cleaning each cell after it is copied in.
 */
#include "core/pipe/tsv.h"

namespace pipe_ {

std::string rows_tsv(const Rows& rows, std::size_t columns) {
  std::string out;
  // The extra byte per row covers the LF even when `columns` is 0.
  out.reserve(cell_bytes(rows) + rows.size() * (columns + 1));
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) out.push_back('\t');
      if (c >= row.size()) continue;
      std::size_t start = out.size();
      out += row[c];
      // Starts at this cell's first byte, leaving earlier separators intact.
      for (std::size_t i = start; i < out.size(); ++i)
        if (out[i] == '\t' || out[i] == '\n') out[i] = ' ';
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace pipe_
