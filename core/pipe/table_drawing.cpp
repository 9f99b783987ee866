/*
 * Lays a table out as boxes: column widths are measured over all rows first, then nodes are placed
 * row by row from the top left margin. Callers ask drawn first, because table_graph builds a node
 * for every padded cell without a limit.
 */
#include "core/pipe/table_drawing.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/pipe/table.h"
#include "core/text/utf8.h"

namespace pipe_ {

namespace {

constexpr double MARGIN = 20;
constexpr double ROW_HEIGHT = 40;
constexpr double MIN_TEXT_WIDTH = 60;
constexpr double CELL_PADDING = 40;
constexpr const char* HEADER_FILL = "#e9ecef";

}  // namespace

std::size_t cell_count(const Rows& rows) {
  std::size_t cells = 0;
  for (const Row& row : rows) cells += row.size();
  return cells;
}

bool drawn(const Rows& rows) {
  // Both limits count: 100 rows with one of 300 cells and the rest of 1 hold only 399 cells, but
  // pad to 30,000 and get no drawing.
  return cell_count(rows) <= MAX_DRAWN_CELLS && rows.size() * column_count(rows) <= MAX_DRAWN_GRID;
}

diagram::Graph table_graph(const Rows& rows) {
  std::size_t columns = column_count(rows);
  // Each character counts 12 wide, so 10 characters give 120 + 40 = 160, while 5 or fewer stay at
  // the minimum, 60 + 40 = 100.
  std::vector<double> widths(columns, MIN_TEXT_WIDTH);
  for (const Row& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], static_cast<double>(utf8::count(row[c])) * 20 * 0.6);
  for (double& w : widths) w += CELL_PADDING;

  diagram::Graph graph;
  graph.nodes.reserve(rows.size() * columns);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    double x = MARGIN;
    for (std::size_t c = 0; c < columns; ++c) {
      std::string label = c < rows[r].size() ? rows[r][c] : std::string();
      diagram::Node node = diagram::new_node(fmt::format("r{}c{}", r, c), std::move(label), diagram::NodeShape::Rect);
      node.x = x;
      node.y = MARGIN + ROW_HEIGHT * static_cast<double>(r);
      node.width = widths[c];
      node.height = ROW_HEIGHT;
      if (r == 0) node.fill = HEADER_FILL;
      graph.nodes.push_back(std::move(node));
      x += widths[c];
    }
  }
  double total = 0;
  for (double w : widths) total += w;
  // The 40 is MARGIN on both sides; change them together.
  graph.width = total + 40;
  graph.height = ROW_HEIGHT * static_cast<double>(rows.size()) + 40;
  return graph;
}

}  // namespace pipe_
