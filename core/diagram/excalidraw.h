// The drawing tool's clipboard JSON of a laid-out graph, so that a pasted diagram arrives as
// editable elements: each node with its bound text, each edge as an arrow bound to both nodes.
// Seeds are deterministic (a counter from 1000), so the same graph always gives the same bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/write.h"
#include "core/diagram/model.h"

namespace diagram {

// {"elements":[…],"files":{},"type":"excalidraw/clipboard"}, compact, keys in byte order.
std::string to_excalidraw(const Graph& graph);

// An element with the fields every element carries; `seed` is also its `versionNonce`.
json::Object excalidraw_element(std::string_view id, std::string_view type, long long seed, double x, double y,
                                double width, double height);

// A 20 px text element centred on (centre_x, centre_y), inside `container_id` when given.
json::Object excalidraw_text(std::string_view id, std::optional<std::string_view> container_id,
                             std::string_view text, double centre_x, double centre_y, long long seed);

}  // namespace diagram
