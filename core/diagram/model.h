// The diagram model shared by flowcharts, single shapes, shape rows and table drawings: nodes with
// a label, optional colours, a drawn form and a box in pixels, and edges between them by index.
// Node and edge order matter: layout, drawing order and drawing-tool element ids follow them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace diagram {

enum class NodeShape : std::uint8_t {
  Rect = 0,
  Rounded = 1,
  Circle = 2,
  Diamond = 3,
  Arrow = 4,
};

struct Node {
  std::string id;  // unique within a graph
  std::string label;
  std::optional<std::string> stroke;  // outline colour; ink when missing
  std::optional<std::string> fill;    // none when missing
  std::optional<std::string> color;   // label colour; stroke, else ink, when missing
  double x = 0;  // top-left corner
  double y = 0;
  double width = 0;
  double height = 0;
  NodeShape shape = NodeShape::Rect;

  bool operator==(const Node&) const = default;
};

struct Edge {
  std::string label;  // empty when none
  std::size_t from = 0;  // index into Graph::nodes
  std::size_t to = 0;
  bool arrow = true;  // an arrow head at the `to` end

  bool operator==(const Edge&) const = default;
};

struct Graph {
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  double width = 0;  // the whole drawing, margins included
  double height = 0;

  bool operator==(const Graph&) const = default;
};

// A node with no colours, at (0, 0) and of size 0 until laid out.
Node new_node(std::string id, std::string label, NodeShape shape);

}  // namespace diagram
