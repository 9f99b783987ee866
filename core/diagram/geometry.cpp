#include "core/diagram/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace diagram {

namespace {

// Distance from a node's centre to its border in the unit direction (dx, dy).
double to_border(const Node& node, double dx, double dy) {
  double hw = node.width * 0.5;
  double hh = node.height * 0.5;
  switch (node.shape) {
    case NodeShape::Circle:
      return hw;
    case NodeShape::Diamond:
      return 1 / (std::abs(dx) / hw + std::abs(dy) / hh);
    case NodeShape::Rect:
    case NodeShape::Rounded:
    case NodeShape::Arrow:
      break;
  }
  constexpr double kFar = std::numeric_limits<double>::max();
  double tx = std::abs(dx) < 1e-9 ? kFar : hw / std::abs(dx);
  double ty = std::abs(dy) < 1e-9 ? kFar : hh / std::abs(dy);
  return std::min(tx, ty);
}

}  // namespace

Point centre(const Node& node) { return {node.x + node.width * 0.5, node.y + node.height * 0.5}; }

Point unit(Point from, Point to) {
  double dx = to.x - from.x;
  double dy = to.y - from.y;
  double distance = std::max(std::sqrt(dx * dx + dy * dy), 1e-9);
  return {dx / distance, dy / distance};
}

EdgeLine edge_line(const Graph& graph, const Edge& edge) {
  Point a = centre(graph.nodes[edge.from]);
  Point b = centre(graph.nodes[edge.to]);
  // A diamond's border distance would be 1/0 here, and 0 × inf is no point at all.
  if (a.x == b.x && a.y == b.y) return {a, a};
  Point u = unit(a, b);
  double ts = to_border(graph.nodes[edge.from], u.x, u.y);
  double te = to_border(graph.nodes[edge.to], -u.x, -u.y);
  return {{a.x + u.x * ts, a.y + u.y * ts}, {b.x - u.x * te, b.y - u.y * te}};
}

}  // namespace diagram
