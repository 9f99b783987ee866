// JSON input of the `json` pipe stage. Objects keep their members in document order, a repeated key
// listed again, because the header row follows the order in which keys first appear; nesting is
// bounded so that no input can exhaust the stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace pipe_ {

inline constexpr std::size_t MAX_JSON_DEPTH = 128;

struct JsonMember;

struct JsonValue {
  using Array = std::vector<JsonValue>;
  using Object = std::vector<JsonMember>;
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> v;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// One JSON document with nothing but JSON white space after it; arrays and objects nest at most
// MAX_JSON_DEPTH levels. The error text says why the text was refused.
qm::Result<JsonValue> read_json(std::string_view text);

// A cell's text: null gives "", a string itself, anything else its compact JSON as the JSON writer
// prints it (keys sorted, the first of a repeated key kept).
std::string json_cell(const JsonValue& value);

}  // namespace pipe_
