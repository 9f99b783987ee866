/*
 * Turns JSON text into rows. The json stage takes only Text and passes it to json_rows, which
 * parses it and picks a layout: objects go through object_rows for a header and aligned cells, an
 * array of arrays keeps its own rows, and any other array becomes one column. Cells are made by
 * json_cell, which converts values other than null and strings through to_writer_value before
 * printing them.
 */
#include "core/pipe/json.h"

#include <unordered_map>

#include "core/json/read.h"
#include "core/json/write.h"
#include "core/pipe/filter.h"
#include "core/pipe/table.h"
#include "core/text/utf8.h"

namespace pipe_ {

namespace {

constexpr std::string_view NOT_ROWS = "not a JSON array of objects (or of arrays)";
constexpr std::string_view TOO_DEEP = "nested deeper than 128 levels";

::json::Value to_writer_value(const JsonValue& value) {
  return std::visit(
      [](const auto& v) -> ::json::Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, JsonValue::Array>) {
          ::json::Array out;
          out.reserve(v.size());
          for (const JsonValue& item : v) out.push_back(to_writer_value(item));
          return out;
        } else if constexpr (std::is_same_v<T, JsonValue::Object>) {
          ::json::Object out;
          for (const JsonMember& m : v) out.emplace(m.key, to_writer_value(m.value));
          return out;
        } else {
          return ::json::Value(v);
        }
      },
      value.v);
}

using Objects = std::vector<const JsonValue::Object*>;

// The header is every key in order of first appearance; each row holds, per header key, the
// object's first member of that name. Objects with many distinct keys would fill a huge grid.
qm::Result<Rows> object_rows(const Objects& objects) {
  Row header;
  // Views the members' own keys, not the header's copies, whose strings may move as the header
  // grows. The objects {"a":1,"b":2} and {"b":3,"c":4} give a, b, c the columns 0, 1, 2, and the
  // second object's row is "", "3", "4".
  std::unordered_map<std::string_view, std::size_t> column;
  for (const auto* object : objects)
    for (const JsonMember& m : *object)
      if (column.emplace(m.key, header.size()).second) header.push_back(m.key);
  // Tested before any row is allocated; the extra one counts the header.
  if (auto too_large = grid_too_large(objects.size() + 1, header.size())) return qm::fail(std::move(*too_large));
  Rows rows;
  rows.reserve(objects.size() + 1);
  rows.push_back(header);
  for (const auto* object : objects) {
    Row row(header.size());
    // An empty cell can't stand for an unset one: in {"a":null,"a":1} the null writes "" and must
    // still keep the later 1 out.
    std::vector<bool> filled(header.size(), false);
    for (const JsonMember& m : *object) {
      std::size_t c = column.at(m.key);
      if (filled[c]) continue;
      filled[c] = true;
      row[c] = json_cell(m.value);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

template <class T>
bool all_are(const JsonValue::Array& items) {
  for (const JsonValue& item : items)
    if (!std::holds_alternative<T>(item.v)) return false;
  return true;
}

qm::Result<Rows> json_rows(std::string_view text) {
  auto doc = ::json::read(utf8::trim(text));
  if (!doc) return qm::fail(std::string(doc.error().too_deep ? TOO_DEEP : NOT_ROWS));
  // A lone object counts as a list of one, so {"a":1} gives the header a and the row 1. The
  // pointers handed over refer into doc, which outlives the call.
  if (auto* object = std::get_if<JsonValue::Object>(&doc->v)) return object_rows({object});
  auto* array = std::get_if<JsonValue::Array>(&doc->v);
  if (array == nullptr) return qm::fail(std::string(NOT_ROWS));
  Rows rows;
  // Also true of an empty array, which therefore goes to object_rows with no objects and gets a
  // header without columns.
  if (all_are<JsonValue::Object>(*array)) {
    Objects objects;
    for (const JsonValue& item : *array) objects.push_back(&std::get<JsonValue::Object>(item.v));
    return object_rows(objects);
  }
  if (all_are<JsonValue::Array>(*array)) {
    for (const JsonValue& item : *array) {
      Row row;
      for (const JsonValue& cell : std::get<JsonValue::Array>(item.v)) row.push_back(json_cell(cell));
      rows.push_back(std::move(row));
    }
    return rows;
  }
  // Scalars or mixed items: [1,{"a":2}] gives the rows value, 1 and {"a":2}.
  rows.push_back({"value"});
  for (const JsonValue& item : *array) rows.push_back({json_cell(item)});
  return rows;
}

}  // namespace

std::string json_cell(const JsonValue& value) {
  if (std::holds_alternative<std::nullptr_t>(value.v)) return {};
  // Returned before the writer is reached, which would add quotes and escapes.
  if (auto* s = std::get_if<std::string>(&value.v)) return *s;
  return ::json::write(to_writer_value(value));
}

FilterResult json(Value value) {
  auto* text = std::get_if<Value::Text>(&value.v);
  if (text == nullptr) return qm::fail(std::string(EXPECTS_TEXT));
  auto rows = json_rows(text->text);
  if (!rows) return qm::fail(std::move(rows).error());
  return Value{Value::Rows{std::move(*rows)}};
}

}  // namespace pipe_
