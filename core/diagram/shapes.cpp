/*
 * Turns a shape's name, label, colours and optional size into a one-node graph and draws it.
 * shape_piece gets the graph from shape_graph and hands the same one to both writers, so the SVG
 * and the drawing-tool JSON agree in geometry. An unknown name fails before any layout and the
 * error is passed on.
 */
#include "core/diagram/shapes.h"

#include <fmt/format.h>

#include "core/diagram/excalidraw.h"
#include "core/diagram/layout.h"
#include "core/diagram/svg.h"
#include "core/text/utf8.h"

namespace diagram {

std::optional<NodeShape> shape_by_name(std::string_view name) {
  if (name == "box" || name == "rect") return NodeShape::Rect;
  if (name == "rounded") return NodeShape::Rounded;
  if (name == "circle") return NodeShape::Circle;
  if (name == "diamond") return NodeShape::Diamond;
  if (name == "arrow") return NodeShape::Arrow;
  return std::nullopt;
}

qm::Result<Graph> shape_graph(std::string_view name, std::string_view label, const ShapeColours& colours,
                              std::optional<ShapeSize> size) {
  auto shape = shape_by_name(name);
  if (!shape) return qm::fail(fmt::format("shape: unknown `{}` (circle, rect, rounded, diamond, arrow)", name));
  Node node = new_node("s", std::string(label), *shape);
  clone_colors(colours, node);
  std::vector<Node> nodes;
  nodes.push_back(std::move(node));
  Graph g = layout(std::move(nodes), {}, true, false);
  // The override comes after layout, which sets a size of its own; the node's corner stays put and
  // 20 pixels are kept right and below. At (20, 20), 100 by 50 gives a drawing of 140 by 90, but a
  // circle gives 140 by 140.
  if (size) {
    Node& n = g.nodes[0];
    n.width = size->width;
    n.height = n.shape == NodeShape::Circle ? size->width : size->height;
    g.width = n.x + n.width + 20;
    g.height = n.y + n.height + 20;
  }
  return g;
}

qm::Result<output::RichPayload> shape_piece(std::string_view name, std::string_view label,
                                            const ShapeColours& colours, std::optional<ShapeSize> size) {
  auto g = shape_graph(name, label, colours, size);
  if (!g.ok()) return qm::fail(g.error());
  output::RichPayload payload;
  payload.svg = to_svg(*g);
  payload.excalidraw = to_excalidraw(*g);
  return payload;
}

void clone_colors(const ShapeColours& colours, Node& node) {
  node.stroke = colours.stroke;
  node.fill = colours.fill;
  node.color = colours.color;
}

std::vector<std::string> split_words(std::string_view text) { return utf8::split_words(text, U','); }

}  // namespace diagram
