// JSON input of the `json` pipe stage. Objects keep their members in document order, a repeated key
// listed again, because the header row follows the order in which keys first appear; nesting is
// bounded so that no input can exhaust the stack.
#pragma once

#include <string>

#include "core/json/read.h"

namespace pipe_ {

// Read by the one JSON reader: members in document order, repeats listed again.
using JsonValue = ::json::Node;
using JsonMember = ::json::Member;

// A cell's text: null gives "", a string itself, anything else its compact JSON as the JSON writer
// prints it (keys sorted, the first of a repeated key kept).
std::string json_cell(const JsonValue& value);

}  // namespace pipe_
