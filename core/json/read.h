// The JSON reader every module uses. Objects keep their members as a list in document order, a
// repeated key listed again: a lookup takes the first, and a caller may refuse repeats. Nesting is
// bounded so that no input can exhaust the stack (building the tree or tearing it down).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace json {

inline constexpr std::size_t MAX_READ_DEPTH = 128;

struct Member;

struct Node {
  using Array = std::vector<Node>;
  using Object = std::vector<Member>;
  // Non-negative integers read as std::uint64_t, negative ones as std::int64_t.
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> v;
  std::string written;  // a floating-point number as the text wrote it; empty otherwise
};

struct Member {
  std::string key;
  Node value;
};

struct ReadError {
  // "{detail} at line {l} column {c}" for a syntax error; "recursion limit exceeded at line {l}
  // column {c}" when arrays and objects nest deeper than MAX_READ_DEPTH.
  std::string message;
  bool too_deep = false;
};

// One JSON document with nothing but JSON white space after it.
qm::Result<Node, ReadError> read(std::string_view text);

// The value of the first member named `key`, or nullptr.
const Node* find(const Node::Object& object, std::string_view key);

}  // namespace json
