/*
 * Words the failures met while typed records are read from a Value, and gives numbers their text
 * form. invalid_type and invalid_value put describe's name for the found value into a message and
 * pass it to error_at, which adds the place and the node's position. Callers build that place step
 * by step with field_place and index_place as they go down the tree.
 */
#include "core/yaml/typed.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "core/json/write.h"

namespace yaml {

std::string describe(const Value& value) {
  switch (value.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Int: return fmt::format("integer `{}`", integer_text(value));
    case Value::Kind::Float: return fmt::format("floating point `{}`", float_text(value.number));
    case Value::Kind::Text: {
      std::string out = "string ";
      json::append_string(out, value.text);
      return out;
    }
    case Value::Kind::Sequence: return "sequence";
    case Value::Kind::Mapping: return "map";
    // For this kind text holds the tag, so the message names the tag and not the value inside.
    case Value::Kind::Tagged: return fmt::format("tagged value `{}`", value.text);
  }
  return "value";
}

Error invalid_type(const Value& found, std::string_view expected, std::string place) {
  return error_at(found, fmt::format("invalid type: {}, expected {}", describe(found), expected), std::move(place));
}

Error invalid_value(const Value& found, std::string_view expected, std::string place) {
  return error_at(found, fmt::format("invalid value: {}, expected {}", describe(found), expected), std::move(place));
}

Error error_at(const Value& node, std::string message, std::string place) {
  Error e;
  e.place = std::move(place);
  e.message = std::move(message);
  e.mark = node.mark;
  return e;
}

std::string field_place(std::string_view place, std::string_view key) {
  // At the top there is no dot to put in front: "" and `chords` give `chords`, while `chords[2]`
  // and `text` give `chords[2].text`.
  if (place.empty()) return std::string(key);
  std::string out;
  out.reserve(place.size() + 1 + key.size());
  out += place;
  out += '.';
  out += key;
  return out;
}

// Built by hand: every chord item asks for its place, and fmt costs more than the append.
std::string index_place(std::string_view place, std::size_t index) {
  // A 64-bit index has at most 20 digits. to_chars adds no terminating null, so the end pointer
  // marks the length.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  std::string out;
  out.reserve(place.size() + 2 + static_cast<std::size_t>(end - digits));
  out += place;
  out += '[';
  out.append(digits, end);
  out += ']';
  return out;
}

// The result refers into value and lives no longer than it does.
const Value& untag(const Value& value) {
  const Value* v = &value;
  while (v->kind == Value::Kind::Tagged && !v->items.empty()) v = &v->items[0];
  return *v;
}

const std::string& scalar_text(const Value& value) { return untag(value).text; }

std::string integer_text(const Value& value) {
  return (value.negative ? "-" : "") + std::to_string(value.magnitude);
}

std::string float_text(double number) {
  if (std::isnan(number)) return ".nan";
  if (std::isinf(number)) return number < 0 ? "-.inf" : ".inf";
  // Plain decimal notation, never an exponent: 1e300 is written out in full.
  char buf[400];
  // Without a precision, to_chars writes the fewest digits that read back as the same double.
  auto r = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
  std::string out(buf, r.ptr);
  // Keeps a whole float from reading back as an integer: 5 is written `5.0`.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace yaml
