#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/import/import_item.h"
#include "core/result.h"
#include "core/text/utf8.h"

namespace import_ {

namespace {

// Imported JSON may nest as deep as a configuration file's YAML.
constexpr std::size_t kMaxDepth = 128;

// A parsed JSON value that keeps every object member in the order written, repeats included:
// lookups take the first of repeated names, rows report a field given twice.
struct JsonMember;

struct JsonNode {
  enum class Kind { Null, Bool, Integer, Float, String, Array, Object };
  Kind kind = Kind::Null;
  std::string text;  // a string's value, or a number as written
  bool boolean = false;
  std::vector<JsonNode> items;
  std::vector<JsonMember> members;
};

struct JsonMember {
  std::string name;
  JsonNode value;
};

JsonNode scalar(JsonNode::Kind kind, std::string text) {
  JsonNode n;
  n.kind = kind;
  n.text = std::move(text);
  return n;
}

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  JsonNode root;
  std::string error;
  bool too_deep = false;

  bool null() override { return put(JsonNode{}); }
  bool boolean(bool b) override {
    JsonNode n = scalar(JsonNode::Kind::Bool, "");
    n.boolean = b;
    return put(std::move(n));
  }
  bool number_integer(number_integer_t v) override { return put(scalar(JsonNode::Kind::Integer, std::to_string(v))); }
  bool number_unsigned(number_unsigned_t v) override { return put(scalar(JsonNode::Kind::Integer, std::to_string(v))); }
  bool number_float(number_float_t, const string_t& s) override { return put(scalar(JsonNode::Kind::Float, s)); }
  bool string(string_t& s) override { return put(scalar(JsonNode::Kind::String, std::move(s))); }
  bool binary(binary_t&) override { return put(JsonNode{}); }
  bool start_object(std::size_t) override { return open(JsonNode::Kind::Object); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JsonNode::Kind::Array); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    stack_.back()->members.push_back(JsonMember{std::move(k), JsonNode{}});
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // The quoted token may end inside a multi-byte character.
    error = utf8::lossy(reword(e.what()));
    return false;
  }

 private:
  std::vector<JsonNode*> stack_;

  // The slot the next value goes into: the root, an array's new element or the last key's value.
  JsonNode* slot() {
    if (stack_.empty()) return &root;
    JsonNode* top = stack_.back();
    if (top->kind == JsonNode::Kind::Array) return &top->items.emplace_back();
    return &top->members.back().value;
  }
  bool put(JsonNode n) {
    *slot() = std::move(n);
    return true;
  }
  bool open(JsonNode::Kind kind) {
    if (stack_.size() >= kMaxDepth) {
      too_deep = true;
      return false;
    }
    JsonNode* n = slot();
    n->kind = kind;
    stack_.push_back(n);
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  // nlohmann says "[json.exception.parse_error.101] parse error at line 1, column 5: DETAIL";
  // we say "DETAIL at line 1 column 5" like every other reader's message.
  static std::string reword(std::string_view what) {
    std::size_t at = what.find("parse error at line ");
    std::size_t colon = what.find(": ", at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || colon == std::string_view::npos) {
      std::size_t close = what.find("] ");
      return std::string(close == std::string_view::npos ? what : what.substr(close + 2));
    }
    unsigned line = 0, column = 0;
    std::string where(what.substr(at, colon - at));
    if (std::sscanf(where.c_str(), "parse error at line %u, column %u", &line, &column) != 2)
      return std::string(what.substr(colon + 2));
    return fmt::format("{} at line {} column {}", what.substr(colon + 2), line, column);
  }
};

// Where the first container nested deeper than the limit opens, for the message.
std::string too_deep_message(std::string_view text) {
  std::size_t depth = 0, line = 1, column = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return fmt::format("recursion limit exceeded at line {} column {}", line, column);
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return "recursion limit exceeded";
}

std::string describe(const JsonNode& n) {
  switch (n.kind) {
    case JsonNode::Kind::Null: return "null";
    case JsonNode::Kind::Bool: return fmt::format("boolean `{}`", n.boolean);
    case JsonNode::Kind::Integer: return fmt::format("integer `{}`", n.text);
    case JsonNode::Kind::Float: return fmt::format("floating point `{}`", n.text);
    case JsonNode::Kind::String: return fmt::format("string \"{}\"", n.text);
    case JsonNode::Kind::Array: return "sequence";
    case JsonNode::Kind::Object: return "map";
  }
  return "value";
}

struct JsonRow {
  std::optional<std::string> keys, text, group;
};

// A string member, or none for null.
qm::Result<std::optional<std::string>> read_string(const JsonNode& n) {
  if (n.kind == JsonNode::Kind::Null) return std::optional<std::string>();
  if (n.kind == JsonNode::Kind::String) return std::optional<std::string>(n.text);
  return qm::fail(fmt::format("invalid type: {}, expected a string", describe(n)));
}

qm::Result<JsonRow> read_row(const JsonNode& n) {
  JsonRow row;
  if (n.kind == JsonNode::Kind::Array) {
    std::optional<std::string>* fields[] = {&row.keys, &row.text, &row.group};
    for (std::size_t i = 0; i < n.items.size() && i < 3; ++i) {
      auto v = read_string(n.items[i]);
      if (!v) return qm::fail(v.error());
      *fields[i] = std::move(*v);
    }
    if (n.items.size() > 3)
      return qm::fail(fmt::format("invalid length {}, expected at most 3 elements", n.items.size()));
    return row;
  }
  if (n.kind != JsonNode::Kind::Object)
    return qm::fail(fmt::format("invalid type: {}, expected struct JsonRow", describe(n)));

  struct Field { std::string_view name; std::optional<std::string>* value; bool seen = false; };
  Field fields[] = {{"keys", &row.keys}, {"text", &row.text}, {"group", &row.group}};
  auto field_of = [&](std::string_view name) -> Field* {
    if (name == "keys" || name == "trigger" || name == "abbreviation") return &fields[0];
    if (name == "text" || name == "content" || name == "replace" || name == "snippet") return &fields[1];
    if (name == "group") return &fields[2];
    return nullptr;
  };
  for (const auto& [name, value] : n.members) {
    Field* f = field_of(name);
    if (!f) continue;
    if (f->seen) return qm::fail(fmt::format("duplicate field `{}`", f->name));
    f->seen = true;
    auto v = read_string(value);
    if (!v) return qm::fail(v.error());
    *f->value = std::move(*v);
  }
  return row;
}

const std::vector<JsonNode>* find_rows(const JsonNode& top) {
  if (top.kind == JsonNode::Kind::Array) return &top.items;
  if (top.kind != JsonNode::Kind::Object) return nullptr;
  // The first array-valued member by name; a repeated name counts with its first value.
  std::map<std::string_view, const JsonNode*> by_name;
  for (const auto& [name, value] : top.members) by_name.emplace(name, &value);
  for (const auto& [name, value] : by_name)
    if (value->kind == JsonNode::Kind::Array) return &value->items;
  return nullptr;
}

void read_json_rows(const std::vector<JsonNode>& rows, ImportReading& out) {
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
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/true);
  } catch (const std::exception& e) {
    builder.error = e.what();
  }
  if (!ok) {
    out.notes.push_back(fmt::format("JSON: {}", builder.too_deep ? too_deep_message(text) : builder.error));
    return out;
  }
  if (const auto* rows = find_rows(builder.root)) read_json_rows(*rows, out);
  return out;
}

}  // namespace import_
