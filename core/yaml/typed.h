// Helpers for reading typed records out of a generic Value with the reader's message frames:
// "invalid type: {}, expected {}" and "invalid value: {}, expected {}", the found value described
// as "string \"x\"", "integer `5`", "sequence" and so on, the key path and the node's position.
#pragma once

#include <string>
#include <string_view>

#include "core/yaml/read.h"
#include "core/yaml/value.h"

namespace yaml {

// How a found value is named inside a type or range failure.
std::string describe(const Value& value);

Error invalid_type(const Value& found, std::string_view expected, std::string place);
Error invalid_value(const Value& found, std::string_view expected, std::string place);
// Any other failure that concerns `node`.
Error error_at(const Value& node, std::string message, std::string place);

// The place of a mapping entry or a list element under `place` ("chords" + 2 gives "chords[2]").
std::string field_place(std::string_view place, std::string_view key);
std::string index_place(std::string_view place, std::size_t index);

// The value inside any tags (`!x !y v` gives v).
const Value& untag(const Value& value);

// A scalar's text as written, whatever type the core schema gave it (inside any tags).
const std::string& scalar_text(const Value& value);

// Integer as text: digits with a minus sign when negative.
std::string integer_text(const Value& value);
// Float as text: shortest form that reads back, ".0" on whole values, ".inf", "-.inf", ".nan".
std::string float_text(double number);

}  // namespace yaml
