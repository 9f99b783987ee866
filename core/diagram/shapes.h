// Single drawn shapes (a box, rounded box, circle, diamond or arrow with a label) and the words
// that feed a row of shapes. Layout and drawing are those of flowcharts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagram/model.h"
#include "core/output.h"
#include "core/result.h"

namespace diagram {

// The three optional colours of a shape or shape row, in this order.
struct ShapeColours {
  std::optional<std::string> stroke;  // outline
  std::optional<std::string> fill;
  std::optional<std::string> color;  // label

  bool operator==(const ShapeColours&) const = default;
};

// A shape's size in pixels as the chord gives it (already checked to lie within 8..2000).
struct ShapeSize {
  double width = 0;
  double height = 0;

  bool operator==(const ShapeSize&) const = default;
};

// The shape names "box", "rect", "rounded", "circle", "diamond" and "arrow" (exact case).
std::optional<NodeShape> shape_by_name(std::string_view name);

// A laid-out graph of the one node "s" at (20, 20), or the unknown-shape message. A given size
// replaces the node's size (a circle takes the width for both) and the drawing grows to fit.
qm::Result<Graph> shape_graph(std::string_view name, std::string_view label, const ShapeColours& colours,
                              std::optional<ShapeSize> size);

// The shape drawn as SVG and drawing-tool JSON, every other representation empty.
qm::Result<output::RichPayload> shape_piece(std::string_view name, std::string_view label,
                                            const ShapeColours& colours, std::optional<ShapeSize> size);

// Gives `node` its own copy of the three colours.
void clone_colors(const ShapeColours& colours, Node& node);

// The words of `text`: cut at every White_Space character and every comma, empty pieces dropped.
std::vector<std::string> split_words(std::string_view text);

}  // namespace diagram
