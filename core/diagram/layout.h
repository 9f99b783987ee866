// Layered layout: every node gets its size from its label and shape, its layer from the longest
// path from the sources (bounded so that cycles end), and its place centred within its layer.
// Margins are 20 on every side, neighbours in a layer 80 apart, layers 120 apart.
#pragma once

#include <string_view>
#include <vector>

#include "core/diagram/model.h"

namespace diagram {

// Width of a label as the drawings estimate it: characters × 20 × 0.6 (Helvetica at 20 px).
double text_width(std::string_view text);

// Sets every node's size and position and the drawing's size. `horizontal` runs layers left to
// right instead of top to bottom; `reversed` flips the layer order.
Graph layout(std::vector<Node> nodes, std::vector<Edge> edges, bool horizontal, bool reversed);

}  // namespace diagram
