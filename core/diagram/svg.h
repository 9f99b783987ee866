// The SVG picture of a laid-out graph: a white background, edges with their arrow heads, then the
// nodes, then every label in Helvetica. Coordinates are written with one decimal (rounded from the
// exact binary value, ties to even) and the drawing's size rounded up to whole pixels.
#pragma once

#include <string>
#include <string_view>

#include "core/diagram/geometry.h"
#include "core/diagram/model.h"

namespace diagram {

// The colour that stands for a missing outline, label or edge colour.
inline constexpr std::string_view kInk = "#1e1e1e";

std::string to_svg(const Graph& graph);

// A filled arrow head (a polygon) in `colour` whose tip is `to`, pointing away from `from`.
std::string svg_arrow(std::string_view colour, Point from, Point to);

}  // namespace diagram
