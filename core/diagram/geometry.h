// Where an edge meets its nodes: both drawings run an edge from the border of its `from` node to
// the border of its `to` node along the line between their centres.
#pragma once

#include "core/diagram/model.h"

namespace diagram {

struct Point {
  double x = 0;
  double y = 0;
};

struct EdgeLine {
  Point start;
  Point end;
};

// position + size × 0.5
Point centre(const Node& node);

// The unit vector from `from` to `to`; the distance counts as at least 1e-9.
Point unit(Point from, Point to);

// The edge's start on the `from` node's border and its end on the `to` node's border. An edge
// whose two centres coincide (a node to itself) starts and ends at that centre.
EdgeLine edge_line(const Graph& graph, const Edge& edge);

}  // namespace diagram
