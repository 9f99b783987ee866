/*
 * Places the nodes of a flowchart in layers. Sizes come first, because positions depend on them;
 * then each node gets a rank, ranks become layers, and each layer is centred against the widest
 * one. The placement code is written once for both orientations, through accessors that swap the
 * axes. Nodes keep their indices throughout, so the edges stay valid.
 */
#include "core/diagram/layout.h"

#include <algorithm>
#include <cstddef>

#include "core/text/utf8.h"

namespace diagram {

namespace {

constexpr double kMargin = 20;
constexpr double kNeighbourGap = 80;
constexpr double kLayerGap = 120;

// The label gets 40 of padding before the minimum applies. "Start" is 60 wide, so w is 100: a
// rectangle becomes 120 by 64, a circle 100 by 100, a diamond 160 by 100 and an arrow 160 by 50.
void size_node(Node& node) {
  double w = text_width(node.label) + 40;
  switch (node.shape) {
    case NodeShape::Rect:
    case NodeShape::Rounded:
      node.width = std::max(w, 120.0);
      node.height = 64;
      break;
    case NodeShape::Circle:
      node.width = std::max(w, 90.0);
      node.height = node.width;
      break;
    case NodeShape::Diamond:
      node.width = w * 1.6;
      node.height = 100;
      break;
    case NodeShape::Arrow:
      node.width = std::max(w, 160.0);
      node.height = 50;
      break;
  }
}

// Longest path from the sources. A rank never reaches the node count and there are at most as
// many passes as nodes, so a cycle cannot keep raising ranks for ever.
std::vector<std::size_t> ranks(const std::vector<Node>& nodes, const std::vector<Edge>& edges) {
  // For A to B, B to C and A to C the ranks are 0, 1 and 2: the longer way decides C.
  std::vector<std::size_t> rank(nodes.size(), 0);
  for (std::size_t pass = 0; pass < nodes.size(); ++pass) {
    bool changed = false;
    for (const Edge& e : edges) {
      if (e.from == e.to) continue;
      std::size_t c = rank[e.from] + 1;
      // In a cycle of two nodes, A to B raises B to 1, but B to A would need rank 2, which the
      // bound refuses, so the next pass changes nothing.
      if (c < nodes.size() && rank[e.to] < c) {
        rank[e.to] = c;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return rank;
}

}  // namespace

double text_width(std::string_view text) {
  return static_cast<double>(utf8::count(text)) * 20 * 0.6;
}

Graph layout(std::vector<Node> nodes, std::vector<Edge> edges, bool horizontal, bool reversed) {
  Graph g;
  g.nodes = std::move(nodes);
  g.edges = std::move(edges);
  for (Node& n : g.nodes) size_node(n);

  std::vector<std::size_t> rank = ranks(g.nodes, g.edges);
  std::size_t layer_count = 0;
  for (std::size_t r : rank) layer_count = std::max(layer_count, r + 1);
  std::vector<std::vector<std::size_t>> layers(layer_count);
  for (std::size_t i = 0; i < g.nodes.size(); ++i)
    layers[reversed ? layer_count - 1 - rank[i] : rank[i]].push_back(i);

  // In-layer and cross sizes and coordinates, whichever axis the layers run along.
  auto along = [&](Node& n) -> double& { return horizontal ? n.height : n.width; };
  // These return references, so the same accessor both reads a field and assigns it.
  auto across = [&](Node& n) -> double& { return horizontal ? n.width : n.height; };
  auto along_pos = [&](Node& n) -> double& { return horizontal ? n.y : n.x; };
  auto across_pos = [&](Node& n) -> double& { return horizontal ? n.x : n.y; };

  std::vector<double> spans;
  double widest = 0;
  for (const auto& layer : layers) {
    double span = 0;
    for (std::size_t i : layer) span += along(g.nodes[i]);
    // The test keeps size() - 1 from wrapping around for an empty layer.
    if (!layer.empty()) span += kNeighbourGap * static_cast<double>(layer.size() - 1);
    spans.push_back(span);
    widest = std::max(widest, span);
  }

  double position = kMargin;
  for (std::size_t l = 0; l < layers.size(); ++l) {
    double thickness = 0;
    for (std::size_t i : layers[l]) thickness = std::max(thickness, across(g.nodes[i]));
    // Two nodes of 120 span 320 with their gap. If that is the widest layer, a layer with a single
    // node of 120 starts at (320 - 120) / 2 + 20 = 120.
    double cursor = (widest - spans[l]) * 0.5 + kMargin;
    for (std::size_t i : layers[l]) {
      Node& n = g.nodes[i];
      along_pos(n) = cursor;
      // Nodes thinner than their layer are centred in its thickness.
      across_pos(n) = position + (thickness - across(n)) * 0.5;
      cursor += along(n) + kNeighbourGap;
    }
    position += thickness + kLayerGap;
  }

  // Handled apart because the other branch starts its maxima from node 0. The left and top margins
  // are already part of the positions.
  if (g.nodes.empty()) {
    g.width = kMargin;
    g.height = kMargin;
  } else {
    double right = g.nodes[0].x + g.nodes[0].width;
    double bottom = g.nodes[0].y + g.nodes[0].height;
    for (const Node& n : g.nodes) {
      right = std::max(right, n.x + n.width);
      bottom = std::max(bottom, n.y + n.height);
    }
    g.width = right + kMargin;
    g.height = bottom + kMargin;
  }
  return g;
}

}  // namespace diagram
