// The YAML reader: one document per text, composed from libyaml's events into a generic Value with
// a 1-based line and column on every node. Anchors and aliases are followed with a bound on how
// much an alias may expand, and nesting stops at 128 levels, so no input can exhaust memory, the
// stack or time. Records are then read from the Value (see typed.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/yaml/value.h"

namespace yaml {

// Collections may nest this deep; one level more is "recursion limit exceeded".
inline constexpr std::size_t kMaxDepth = 128;

// A reading failure. Shown as "{place}: {message} at line {} column {}", the place (a key path such
// as chords[2].text) left out at the top node and the position left out at line 1 column 1; a
// syntax failure may add ", {context} at line {} column {}".
struct Error {
  std::string place;
  std::string message;
  std::optional<Mark> mark;
  std::string context;
  std::optional<Mark> context_mark;
};

std::string format_error(const Error& error);

// The one document of `text` (a leading byte-order mark is skipped). Fails with "EOF while parsing
// a value" when there is none, "deserializing from YAML containing more than one document is not
// supported" when there are more, libyaml's description of a syntax error, "unknown anchor",
// "recursion limit exceeded" or "repetition limit exceeded".
qm::Result<Value, Error> read_document(std::string_view text);

}  // namespace yaml
