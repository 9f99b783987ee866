#include "core/pipe/json.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

#include "core/json/write.h"
#include "core/pipe/filter.h"
#include "core/pipe/table.h"
#include "core/text/utf8.h"

namespace pipe_ {

namespace {

constexpr std::string_view NOT_ROWS = "not a JSON array of objects (or of arrays)";
constexpr std::string_view TOO_DEEP = "nested deeper than 128 levels";

// Builds the tree from parser events, so that object members stay a list in document order.
class TreeBuilder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  bool null() { return add(JsonValue{nullptr}) != nullptr; }
  bool boolean(bool b) { return add(JsonValue{b}) != nullptr; }
  bool number_integer(number_integer_t i) { return add(JsonValue{std::int64_t{i}}) != nullptr; }
  bool number_unsigned(number_unsigned_t u) { return add(JsonValue{std::uint64_t{u}}) != nullptr; }
  bool number_float(number_float_t d, const string_t&) { return add(JsonValue{double{d}}) != nullptr; }
  bool string(string_t& s) { return add(JsonValue{std::move(s)}) != nullptr; }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(JsonValue{JsonValue::Object{}}); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonValue{JsonValue::Array{}}); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool too_deep() const { return too_deep_; }
  JsonValue take() { return std::move(root_); }

 private:
  // Places a value in the open container (or as the root) and returns where it now lives. A
  // container's address stays valid while it is open: only the innermost one grows.
  JsonValue* add(JsonValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    JsonValue* parent = open_.back();
    if (auto* array = std::get_if<JsonValue::Array>(&parent->v)) {
      array->push_back(std::move(value));
      return &array->back();
    }
    auto& object = std::get<JsonValue::Object>(parent->v);
    object.push_back(JsonMember{std::move(key_), std::move(value)});
    return &object.back().value;
  }

  bool open(JsonValue container) {
    if (open_.size() >= MAX_JSON_DEPTH) {
      too_deep_ = true;
      return false;
    }
    open_.push_back(add(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  JsonValue root_;
  std::vector<JsonValue*> open_;
  std::string key_;
  bool too_deep_ = false;
};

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
  std::unordered_map<std::string_view, std::size_t> column;
  for (const auto* object : objects)
    for (const JsonMember& m : *object)
      if (column.emplace(m.key, header.size()).second) header.push_back(m.key);
  if (auto too_large = grid_too_large(objects.size() + 1, header.size())) return qm::fail(std::move(*too_large));
  Rows rows;
  rows.reserve(objects.size() + 1);
  rows.push_back(header);
  for (const auto* object : objects) {
    Row row(header.size());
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
  auto doc = read_json(utf8::trim(text));
  if (!doc) return qm::fail(std::move(doc).error());
  if (auto* object = std::get_if<JsonValue::Object>(&doc->v)) return object_rows({object});
  auto* array = std::get_if<JsonValue::Array>(&doc->v);
  if (array == nullptr) return qm::fail(std::string(NOT_ROWS));
  Rows rows;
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
  rows.push_back({"value"});
  for (const JsonValue& item : *array) rows.push_back({json_cell(item)});
  return rows;
}

}  // namespace

qm::Result<JsonValue> read_json(std::string_view text) {
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (builder.too_deep()) return qm::fail(std::string(TOO_DEEP));
  if (!ok) return qm::fail(std::string(NOT_ROWS));
  return builder.take();
}

std::string json_cell(const JsonValue& value) {
  if (std::holds_alternative<std::nullptr_t>(value.v)) return {};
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
