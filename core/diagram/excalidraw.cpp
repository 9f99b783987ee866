/*
 * Writes a graph that already has positions and sizes as one JSON text. Edges are visited first,
 * so that each node can later list the arrows touching it, but their elements are held back and
 * appended after the nodes. Elements refer to each other by id: `qm-n` or `qm-e` plus the index in
 * the graph, with a `t` added for the label's text. One seed counter runs through both loops, so
 * their order decides the bytes of the result.
 */
#include "core/diagram/excalidraw.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "core/diagram/geometry.h"
#include "core/diagram/layout.h"
#include "core/diagram/svg.h"

namespace diagram {

namespace {

// Rect and Rounded share a type; to_excalidraw tells them apart by setting `roundness` for
// Rounded.
const char* type_of(NodeShape shape) {
  switch (shape) {
    case NodeShape::Rect:
    case NodeShape::Rounded: return "rectangle";
    case NodeShape::Circle: return "ellipse";
    case NodeShape::Diamond: return "diamond";
    case NodeShape::Arrow: return "arrow";
  }
  return "rectangle";
}

// Points are relative to the element's own x and y, so a line starts at (0, 0) and ends at the
// offset (dx, dy).
json::Array points_to(double dx, double dy) { return json::Array{json::Array{0.0, 0.0}, json::Array{dx, dy}}; }

json::Object bound(std::string id, const char* type) { return json::Object{{"id", std::move(id)}, {"type", type}}; }

// The id must be built exactly as in the node loop of to_excalidraw, or the arrow would refer to
// an element that does not exist.
json::Object binding(std::size_t node) {
  return json::Object{{"elementId", fmt::format("qm-n{}", node)}, {"focus", 0}, {"gap", 1}};
}

}  // namespace

// Gives the neutral defaults; callers then overwrite fields such as `strokeColor` or
// `boundElements` and add those of their own type. The position is the top left corner.
json::Object excalidraw_element(std::string_view id, std::string_view type, long long seed, double x, double y,
                                double width, double height) {
  // Emplaced one by one: a braced list would copy every key and value once more.
  json::Object e;
  e.emplace("id", id);
  e.emplace("type", type);
  e.emplace("x", x);
  e.emplace("y", y);
  e.emplace("width", width);
  e.emplace("height", height);
  e.emplace("angle", 0);
  e.emplace("strokeColor", kInk);
  e.emplace("backgroundColor", "transparent");
  e.emplace("fillStyle", "solid");
  e.emplace("strokeWidth", 2);
  e.emplace("strokeStyle", "solid");
  e.emplace("roughness", 1);
  e.emplace("opacity", 100);
  e.emplace("groupIds", json::Array{});
  e.emplace("frameId", nullptr);
  e.emplace("roundness", nullptr);
  e.emplace("seed", seed);
  e.emplace("version", 1);
  e.emplace("versionNonce", seed);
  e.emplace("isDeleted", false);
  e.emplace("boundElements", json::Array{});
  e.emplace("updated", 1);
  e.emplace("link", nullptr);
  e.emplace("locked", false);
  return e;
}

json::Object excalidraw_text(std::string_view id, std::optional<std::string_view> container_id,
                             std::string_view text, double centre_x, double centre_y, long long seed) {
  double width = text_width(text);
  // Turns the centre into a corner. "Start" has 5 characters and a width of 60, so centred on
  // (100, 50) it lies at (70, 37.5). The height of 25 is the font size 20 times the line height
  // 1.25, and 12.5 is half of it; these values change together.
  json::Object e = excalidraw_element(id, "text", seed, centre_x - width * 0.5, centre_y - 12.5, width, 25.0);
  e["text"] = text;
  e["originalText"] = text;
  e["fontSize"] = 20.0;
  e["fontFamily"] = 1;
  e["textAlign"] = "center";
  e["verticalAlign"] = "middle";
  e["containerId"] = container_id ? json::Value(*container_id) : json::Value(nullptr);
  e["lineHeight"] = 1.25;
  e["autoResize"] = true;
  return e;
}

std::string to_excalidraw(const Graph& graph) {
  // Edges take their seeds first; every node collects the arrows that end at it meanwhile, so its
  // element can list them.
  long long c = 1000;
  json::Array edge_elements;
  // One list for each node, under the node's index. Edges must hold valid node indices, as they
  // are used here unchecked.
  std::vector<json::Array> arrows_at(graph.nodes.size());
  for (std::size_t j = 0; j < graph.edges.size(); ++j) {
    const Edge& edge = graph.edges[j];
    std::string id = fmt::format("qm-e{}", j);
    arrows_at[edge.from].emplace_back(bound(id, "arrow"));
    arrows_at[edge.to].emplace_back(bound(id, "arrow"));

    EdgeLine line = edge_line(graph, edge);
    // The signs matter for `points`, while width and height are absolute. From (200, 100) to (80,
    // 150) the offset is (-120, 50) and the size 120 by 50.
    double dx = line.end.x - line.start.x;
    double dy = line.end.y - line.start.y;
    json::Object arrow =
        excalidraw_element(id, "arrow", c + 7, line.start.x, line.start.y, std::abs(dx), std::abs(dy));
    arrow["points"] = points_to(dx, dy);
    arrow["roundness"] = json::Object{{"type", 2}};
    arrow["startBinding"] = binding(edge.from);
    arrow["endBinding"] = binding(edge.to);
    arrow["startArrowhead"] = nullptr;
    arrow["endArrowhead"] = edge.arrow ? json::Value("arrow") : json::Value(nullptr);
    arrow["lastCommittedPoint"] = nullptr;
    if (edge.label.empty()) {
      edge_elements.emplace_back(std::move(arrow));
      // Each element takes the next multiple of 7. An unlabelled first edge uses 1007; a labelled
      // one uses 1007 and 1014, and the next element then gets 1021.
      c += 7;
      continue;
    }
    std::string text_id = id + "t";
    // The tie is stated on both sides: the arrow lists its text here, and the text names the arrow
    // as its container.
    arrow["boundElements"] = json::Array{bound(text_id, "text")};
    edge_elements.emplace_back(std::move(arrow));
    edge_elements.emplace_back(excalidraw_text(text_id, id, edge.label, (line.start.x + line.end.x) * 0.5,
                                            (line.start.y + line.end.y) * 0.5, c + 14));
    c += 14;
  }

  json::Array elements;
  // Each node yields two elements, its shape and its label's text.
  elements.reserve(2 * graph.nodes.size() + edge_elements.size());
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const Node& n = graph.nodes[i];
    std::string id = fmt::format("qm-n{}", i);
    std::string text_id = id + "t";
    // The counter goes on from where the edges left it, so no two elements share a seed.
    json::Object e = excalidraw_element(id, type_of(n.shape), c + 7, n.x, n.y, n.width, n.height);
    e["strokeColor"] = n.stroke ? std::string_view(*n.stroke) : kInk;
    if (n.fill) e["backgroundColor"] = *n.fill;
    if (n.shape == NodeShape::Rounded) e["roundness"] = json::Object{{"type", 3}};
    json::Object text;
    if (n.shape == NodeShape::Arrow) {
      // Drawn as a line near the bottom edge, its label above it and bound to nothing.
      e["y"] = n.y + n.height - 8;
      // With a node at y 100 and 50 high, the line runs flat at y 142 and the label is centred on
      // y 114, clear of it.
      e["height"] = 0;
      e["points"] = points_to(n.width, 0.0);
      e["startArrowhead"] = nullptr;
      e["endArrowhead"] = "arrow";
      e["startBinding"] = nullptr;
      e["endBinding"] = nullptr;
      e["lastCommittedPoint"] = nullptr;
      text = excalidraw_text(text_id, std::nullopt, n.label, n.x + n.width * 0.5, n.y + 14, c + 14);
    } else {
      // The label comes first, then the arrows. The lists are moved out, which is fine because
      // each node is visited once.
      json::Array bound_elements{bound(text_id, "text")};
      for (auto& a : arrows_at[i]) bound_elements.push_back(std::move(a));
      e["boundElements"] = std::move(bound_elements);
      Point mid = centre(n);
      text = excalidraw_text(text_id, std::string_view(id), n.label, mid.x, mid.y, c + 14);
    }
    // The label's colour falls back to the node's stroke, then to the default ink.
    text["strokeColor"] = n.color ? std::string_view(*n.color) : n.stroke ? std::string_view(*n.stroke) : kInk;
    elements.emplace_back(std::move(e));
    elements.emplace_back(std::move(text));
    c += 14;
  }
  // Excalidraw draws elements in array order, so the arrows lie above the nodes.
  for (auto& e : edge_elements) elements.emplace_back(std::move(e));

  // Moved all the way: a braced list or an implicit conversion to Value would copy the whole tree.
  json::Object clipboard;
  clipboard.emplace("elements", std::move(elements));
  clipboard.emplace("files", json::Object{});
  clipboard.emplace("type", "excalidraw/clipboard");
  return json::write(json::Value(std::move(clipboard)));
}

}  // namespace diagram
