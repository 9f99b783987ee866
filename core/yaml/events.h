// libyaml's events of one text, handed out one at a time, for readers that fill their records as
// the text is parsed instead of building the whole Value tree first. Such a reader gives up on
// anything unusual (an alias, deep nesting, a syntax error) and the caller reads the text again
// with read_document, which words every failure.
#pragma once

#include <yaml.h>

#include <cstddef>
#include <string_view>

#include "core/yaml/value.h"

namespace yaml {

// Texts read here are a few MiB at most, so lines and columns fit 32 bits.
inline Mark mark_of(const yaml_mark_t& m) {
  return Mark{static_cast<std::uint32_t>(m.line + 1), static_cast<std::uint32_t>(m.column + 1)};
}

ScalarStyle style_of(yaml_scalar_style_t style);

class Events {
 public:
  // `text` must outlive the reader; a leading byte-order mark is skipped.
  explicit Events(std::string_view text);
  ~Events();
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  // Moves to the next event; false on a syntax error.
  bool next();
  const yaml_event_t& event() const { return event_; }
  yaml_event_type_t type() const { return event_.type; }

  // The current scalar event's value, and whether it is a plain one with no tag.
  std::string_view scalar() const {
    return {reinterpret_cast<const char*>(event_.data.scalar.value), event_.data.scalar.length};
  }
  bool untagged_scalar() const { return event_.type == YAML_SCALAR_EVENT && event_.data.scalar.tag == nullptr; }

 private:
  yaml_parser_t parser_;
  yaml_event_t event_;
  bool has_event_ = false;
};

// The Value of the node that starts at the current event, read as read_document reads it; the
// current event is then its last one. `depth` counts the collections open around the node. False
// on an alias, a syntax error or nesting past kMaxDepth.
bool read_node(Events& events, std::size_t depth, Value& out);

// Moves past the node that starts at the current event; false as for read_node.
bool skip_node(Events& events, std::size_t depth);

}  // namespace yaml
