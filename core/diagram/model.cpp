/*
 * Builds a node by moving its texts in; colours and box keep their defaults.
 */
#include "core/diagram/model.h"

#include <utility>

namespace diagram {

Node new_node(std::string id, std::string label, NodeShape shape) {
  Node node;
  node.id = std::move(id);
  node.label = std::move(label);
  node.shape = shape;
  return node;
}

}  // namespace diagram
