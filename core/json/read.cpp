#include "core/json/read.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cstdio>

#include "core/text/utf8.h"

namespace json {
namespace {

// Builds the tree from the parser's events, so that object members stay a list in document order.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Node root;
  std::string error;
  bool too_deep = false;

  bool null() override { return put(Node{nullptr, {}}); }
  bool boolean(bool b) override { return put(Node{b, {}}); }
  bool number_integer(number_integer_t i) override { return put(Node{std::int64_t{i}, {}}); }
  bool number_unsigned(number_unsigned_t u) override { return put(Node{std::uint64_t{u}, {}}); }
  bool number_float(number_float_t d, const string_t& s) override { return put(Node{double{d}, s}); }
  bool string(string_t& s) override { return put(Node{std::move(s), {}}); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Node{Node::Object{}, {}}); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node{Node::Array{}, {}}); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    std::get<Node::Object>(stack_.back()->v).push_back(Member{std::move(k), Node{}});
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // The quoted token may end inside a multi-byte character.
    error = utf8::lossy(reword(e.what()));
    return false;
  }

 private:
  // Open containers, innermost last. A container's address stays valid while it is open: only
  // the innermost one grows.
  std::vector<Node*> stack_;

  // The slot the next value goes into: the root, an array's new element or the last key's value.
  Node* slot() {
    if (stack_.empty()) return &root;
    Node* top = stack_.back();
    if (auto* array = std::get_if<Node::Array>(&top->v)) return &array->emplace_back();
    return &std::get<Node::Object>(top->v).back().value;
  }
  bool put(Node n) {
    *slot() = std::move(n);
    return true;
  }
  bool open(Node container) {
    if (stack_.size() >= MAX_READ_DEPTH) {
      too_deep = true;
      return false;
    }
    Node* n = slot();
    *n = std::move(container);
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
      if (++depth > MAX_READ_DEPTH) return fmt::format("recursion limit exceeded at line {} column {}", line, column);
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return "recursion limit exceeded";
}

}  // namespace

qm::Result<Node, ReadError> read(std::string_view text) {
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/true);
  } catch (const std::exception& e) {
    builder.error = e.what();
  }
  if (builder.too_deep) return qm::fail(ReadError{too_deep_message(text), true});
  if (!ok) return qm::fail(ReadError{std::move(builder.error), false});
  return std::move(builder.root);
}

const Node* find(const Node::Object& object, std::string_view key) {
  for (const Member& member : object) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

}  // namespace json
