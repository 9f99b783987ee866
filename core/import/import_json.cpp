/*
 * Reads a JSON document into import items. The text is parsed into a tree, find_rows picks the
 * array that holds the rows, and read_json_rows passes its elements one at a time to read_row. A
 * document that does not parse gives one note and no items, while a bad element costs only itself:
 * its error becomes a note and the loop goes on. A document that parses but holds no array in the
 * expected place gives neither items nor notes.
 */
#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "core/import/import_item.h"
#include "core/json/read.h"
#include "core/result.h"
#include "core/text/utf8.h"

namespace import_ {

namespace {

using JsonNode = json::Node;

// Words a value for the "invalid type" messages. A float is quoted from `n.written`, so 1.50 is
// reported as the source wrote it; the parsed double has lost the trailing zero.
std::string describe(const JsonNode& n) {
  return std::visit(
      [&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) return "null";
        else if constexpr (std::is_same_v<T, bool>) return fmt::format("boolean `{}`", v);
        else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>)
          return fmt::format("integer `{}`", v);
        else if constexpr (std::is_same_v<T, double>) return fmt::format("floating point `{}`", n.written);
        else if constexpr (std::is_same_v<T, std::string>) return fmt::format("string \"{}\"", v);
        else if constexpr (std::is_same_v<T, JsonNode::Array>) return "sequence";
        else return "map";
      },
      n.v);
}

// An unset field means the source left it out or gave null; the two are not told apart after this
// point.
struct JsonRow {
  std::optional<std::string> keys, text, group;
};

// A string member, or none for null.
qm::Result<std::optional<std::string>> read_string(const JsonNode& n) {
  if (std::holds_alternative<std::nullptr_t>(n.v)) return std::optional<std::string>();
  if (const auto* text = std::get_if<std::string>(&n.v)) return std::optional<std::string>(*text);
  return qm::fail(fmt::format("invalid type: {}, expected a string", describe(n)));
}

qm::Result<JsonRow> read_row(const JsonNode& n) {
  JsonRow row;
  if (const auto* items = std::get_if<JsonNode::Array>(&n.v)) {
    // An array row is read by position as keys, text, group. A shorter one leaves the rest unset:
    // ["sig", "Regards"] has no group.
    std::optional<std::string>* fields[] = {&row.keys, &row.text, &row.group};
    for (std::size_t i = 0; i < items->size() && i < 3; ++i) {
      auto v = read_string((*items)[i]);
      if (!v) return qm::fail(v.error());
      *fields[i] = std::move(*v);
    }
    // Checked after the first three elements are read, so a wrong type among them is reported
    // ahead of the length.
    if (items->size() > 3)
      return qm::fail(fmt::format("invalid length {}, expected at most 3 elements", items->size()));
    return row;
  }
  const auto* members = std::get_if<JsonNode::Object>(&n.v);
  if (members == nullptr) return qm::fail(fmt::format("invalid type: {}, expected struct JsonRow", describe(n)));

  // `seen` is kept apart from the value because a null member leaves the value unset but must
  // still count as a first occurrence.
  struct Field { std::string_view name; std::optional<std::string>* value; bool seen = false; };
  Field fields[] = {{"keys", &row.keys}, {"text", &row.text}, {"group", &row.group}};
  auto field_of = [&](std::string_view name) -> Field* {
    if (name == "keys" || name == "trigger" || name == "abbreviation") return &fields[0];
    if (name == "text" || name == "content" || name == "replace" || name == "snippet") return &fields[1];
    if (name == "group") return &fields[2];
    return nullptr;
  };
  for (const auto& [name, value] : *members) {
    Field* f = field_of(name);
    if (!f) continue;
    // Aliases share one Field, so {"keys": "a", "trigger": "b"} is refused as a duplicate of
    // `keys`, the name given whichever alias was written.
    if (f->seen) return qm::fail(fmt::format("duplicate field `{}`", f->name));
    f->seen = true;
    auto v = read_string(value);
    if (!v) return qm::fail(v.error());
    *f->value = std::move(*v);
  }
  return row;
}

// The result points into `top`, which must outlive its use.
const std::vector<JsonNode>* find_rows(const JsonNode& top) {
  if (const auto* items = std::get_if<JsonNode::Array>(&top.v)) return items;
  const auto* members = std::get_if<JsonNode::Object>(&top.v);
  if (members == nullptr) return nullptr;
  // The first array-valued member by name; a repeated name counts with its first value.
  std::map<std::string_view, const JsonNode*> by_name;
  // The map sorts the names, so {"z": [1], "b": [2]} yields the array of `b` although `z` is
  // written first.
  for (const auto& [name, value] : *members) by_name.emplace(name, &value);
  for (const auto& [name, value] : by_name)
    if (const auto* items = std::get_if<JsonNode::Array>(&value->v)) return items;
  return nullptr;
}

void read_json_rows(const std::vector<JsonNode>& rows, ImportReading& out) {
  // Counts from 1 for the messages; a refused row still uses up its number, so numbers match
  // positions in the source.
  for (std::size_t i = 1; i <= rows.size(); ++i) {
    auto row = read_row(rows[i - 1]);
    if (!row) {
      out.notes.push_back(fmt::format("item {}: {}", i, row.error()));
      continue;
    }
    ImportItem item;
    if (row->keys) item.keys = strip_leading_colons(*row->keys);
    item.text = row->text.value_or("");
    item.group = std::move(row->group);
    item.origin = fmt::format("item {}", i);
    out.items.push_back(std::move(item));
  }
}

}  // namespace

ImportReading read_json(std::string_view text) {
  ImportReading out;
  auto doc = json::read(text);
  if (!doc) {
    out.notes.push_back(fmt::format("JSON: {}", doc.error().message));
    return out;
  }
  if (const auto* rows = find_rows(*doc)) read_json_rows(*rows, out);
  return out;
}

}  // namespace import_
