#include "core/yaml/read.h"

#include <yaml.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/yaml/events.h"
#include "core/yaml/scalar.h"

namespace yaml {
namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

// A node of the composed document: aliases still point at their anchored node, so that a document
// with many aliases stays as small as its text until it is expanded under a budget.
struct Node {
  enum class Kind : std::uint8_t { Scalar, Sequence, Mapping, Alias };
  Kind kind = Kind::Scalar;
  ScalarStyle style = ScalarStyle::Plain;
  Mark mark;
  std::string tag;
  std::string text;
  std::vector<std::uint32_t> children;  // a mapping's keys and values alternate
  std::uint32_t target = 0;             // an alias's anchored node
};

// One step of a key path: a list position, or the text of a mapping key.
struct Step {
  std::size_t index = 0;
  const std::string* key = nullptr;
};

const std::string kComplexKey = "?";

std::string place_text(const std::vector<Step>& path) {
  std::string out;
  for (const Step& s : path) {
    if (s.key != nullptr) {
      if (!out.empty()) out += '.';
      out += *s.key;
    } else {
      out += fmt::format("[{}]", s.index);
    }
  }
  return out;
}

// Line and column of a byte offset, for libyaml's reader errors, which only give the offset.
Mark mark_at_offset(std::string_view text, std::size_t offset) {
  Mark m;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++m.line;
      m.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++m.column;
    }
  }
  return m;
}

std::string c_text(const yaml_char_t* s) { return s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s)); }

struct Parser {
  yaml_parser_t parser;
  Parser() { yaml_parser_initialize(&parser); }
  ~Parser() { yaml_parser_delete(&parser); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

struct Event {
  yaml_event_t event;
  ~Event() { yaml_event_delete(&event); }
};

Error syntax_error(const yaml_parser_t& p, std::string_view text) {
  Error e;
  if (p.error == YAML_MEMORY_ERROR) {
    e.message = "out of memory";
    return e;
  }
  e.message = p.problem != nullptr ? p.problem : "invalid YAML";
  if (p.error == YAML_READER_ERROR) {
    e.mark = mark_at_offset(text, p.problem_offset);
    return e;
  }
  e.mark = mark_of(p.problem_mark);
  if (p.context != nullptr) {
    e.context = p.context;
    e.context_mark = mark_of(p.context_mark);
  }
  return e;
}

class Composer {
 public:
  explicit Composer(std::string_view text) : text_(text) {}

  // Fills nodes_ and root_; false with error_ set on failure.
  bool compose() {
    Parser p;
    yaml_parser_set_input_string(&p.parser, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    yaml_parser_set_encoding(&p.parser, YAML_UTF8_ENCODING);
    int documents = 0;
    for (;;) {
      Event ev;
      if (yaml_parser_parse(&p.parser, &ev.event) == 0) {
        error_ = syntax_error(p.parser, text_);
        return false;
      }
      const yaml_event_t& e = ev.event;
      switch (e.type) {
        case YAML_STREAM_END_EVENT:
          if (documents == 0) {
            error_.message = "EOF while parsing a value";
            return false;
          }
          return true;
        case YAML_DOCUMENT_START_EVENT:
          if (++documents > 1) {
            error_.message = "deserializing from YAML containing more than one document is not supported";
            return false;
          }
          break;
        case YAML_ALIAS_EVENT: {
          auto it = anchors_.find(c_text(e.data.alias.anchor));
          if (it == anchors_.end()) return fail_here("unknown anchor", mark_of(e.start_mark));
          Node n;
          n.kind = Node::Kind::Alias;
          n.mark = mark_of(e.start_mark);
          n.target = it->second;
          has_alias_ = true;
          add(std::move(n), nullptr);
          break;
        }
        case YAML_SCALAR_EVENT: {
          Node n;
          n.kind = Node::Kind::Scalar;
          n.mark = mark_of(e.start_mark);
          n.tag = c_text(e.data.scalar.tag);
          n.text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
          n.style = style_of(e.data.scalar.style);
          add(std::move(n), e.data.scalar.anchor);
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          bool seq = e.type == YAML_SEQUENCE_START_EVENT;
          Node n;
          n.kind = seq ? Node::Kind::Sequence : Node::Kind::Mapping;
          n.mark = mark_of(e.start_mark);
          n.tag = c_text(seq ? e.data.sequence_start.tag : e.data.mapping_start.tag);
          if (stack_.size() + 1 > kMaxDepth) return fail_here("recursion limit exceeded", n.mark);
          std::uint32_t index = add(std::move(n), seq ? e.data.sequence_start.anchor : e.data.mapping_start.anchor);
          stack_.push_back(index);
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
          if (!stack_.empty()) stack_.pop_back();
          break;
        default:
          break;
      }
    }
  }

  std::vector<Node>& nodes() { return nodes_; }
  std::uint32_t root() const { return root_; }
  bool has_alias() const { return has_alias_; }
  Error& error() { return error_; }

 private:
  std::uint32_t add(Node n, const yaml_char_t* anchor) {
    auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(std::move(n));
    if (stack_.empty()) {
      root_ = index;
    } else {
      nodes_[stack_.back()].children.push_back(index);
    }
    // An anchor is known from its node's start on, and a later anchor of the same name wins.
    if (anchor != nullptr) anchors_[c_text(anchor)] = index;
    return index;
  }

  const std::string* key_text(std::uint32_t key) const {
    const Node* k = &nodes_[key];
    if (k->kind == Node::Kind::Alias) k = &nodes_[k->target];
    return k->kind == Node::Kind::Scalar ? &k->text : &kComplexKey;
  }

  // The key path of a node about to be added under the open collections.
  std::string pending_place() const {
    std::vector<Step> path;
    for (std::size_t i = 0; i < stack_.size(); ++i) {
      const Node& parent = nodes_[stack_[i]];
      bool last = i + 1 == stack_.size();
      std::size_t slot = last ? parent.children.size() : parent.children.size() - 1;
      if (parent.kind == Node::Kind::Sequence) {
        path.push_back(Step{slot, nullptr});
      } else if (slot % 2 == 1) {
        path.push_back(Step{0, key_text(parent.children[slot - 1])});
      } else if (!last) {
        break;  // inside a key: the place is the mapping's own
      }
    }
    return place_text(path);
  }

  bool fail_here(std::string message, Mark mark) {
    error_.place = pending_place();
    error_.message = std::move(message);
    error_.mark = mark;
    return false;
  }

  std::string_view text_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> stack_;
  std::unordered_map<std::string, std::uint32_t> anchors_;
  std::uint32_t root_ = 0;
  bool has_alias_ = false;
  Error error_;
};

// Turns the composed nodes into one Value tree. Every node reached through an alias is a copy and
// counts against a budget tied to the document's size, so that nested aliases cannot blow up.
class Expander {
 public:
  // Without aliases every node is read once, so its text can be moved into the tree.
  Expander(std::vector<Node>& nodes, bool has_alias)
      : nodes_(nodes), movable_(!has_alias), budget_(std::min<std::size_t>(1'000'000, 10'000 + 10 * nodes.size())) {}

  bool build(std::uint32_t index, std::size_t depth, const Mark* alias_at, Value& out) {
    Node* n = &nodes_[index];
    if (n->kind == Node::Kind::Alias) {
      if (alias_at == nullptr) {
        alias_at = &n->mark;
        alias_place_ = path_.size();
      }
      n = &nodes_[n->target];
    }
    if (alias_at != nullptr && ++expanded_ > budget_) {
      // Reported where the outermost alias stands, not somewhere inside its copy.
      path_.resize(alias_place_);
      return fail("repetition limit exceeded", *alias_at);
    }
    if (n->kind == Node::Kind::Scalar) {
      out = resolve_scalar(movable_ ? std::move(n->text) : n->text, n->style, n->tag, n->mark);
      return true;
    }
    if (depth + 1 > kMaxDepth) return fail("recursion limit exceeded", n->mark);
    bool seq = n->kind == Node::Kind::Sequence;
    bool plain_tag = n->tag.empty() || n->tag == "!" ||
                     n->tag == std::string(kTagPrefix) + (seq ? "seq" : "map");
    Value collection;
    Value& target = plain_tag ? out : collection;
    target.kind = seq ? Value::Kind::Sequence : Value::Kind::Mapping;
    target.mark = n->mark;
    if (seq) {
      target.items.resize(n->children.size());
      for (std::size_t i = 0; i < n->children.size(); ++i) {
        path_.push_back(Step{i, nullptr});
        if (!build(n->children[i], depth + 1, alias_at, target.items[i])) return false;
        path_.pop_back();
      }
    } else {
      target.entries.resize(n->children.size() / 2);
      for (std::size_t i = 0; i + 1 < n->children.size(); i += 2) {
        auto& entry = target.entries[i / 2];
        if (!build(n->children[i], depth + 1, alias_at, entry.first)) return false;
        path_.push_back(Step{0, key_text(entry.first)});
        if (!build(n->children[i + 1], depth + 1, alias_at, entry.second)) return false;
        path_.pop_back();
      }
    }
    if (!plain_tag) {
      out = Value();
      out.kind = Value::Kind::Tagged;
      out.text = n->tag;
      out.mark = n->mark;
      out.items.push_back(std::move(collection));
    }
    return true;
  }

  Error& error() { return error_; }

 private:
  // The key's text as written, taken from the built key (the node's text may have moved there).
  static const std::string* key_text(const Value& key) {
    const Value* k = &key;
    if (k->kind == Value::Kind::Tagged && !k->items.empty()) k = &k->items.front();
    return k->is_scalar() ? &k->text : &kComplexKey;
  }

  bool fail(std::string message, Mark mark) {
    error_.place = place_text(path_);
    error_.message = std::move(message);
    error_.mark = mark;
    return false;
  }

  std::vector<Node>& nodes_;
  bool movable_;
  std::size_t budget_;
  std::size_t expanded_ = 0;
  std::size_t alias_place_ = 0;
  std::vector<Step> path_;
  Error error_;
};

// Builds the tree straight from the events for the usual document, one without aliases: no
// composed nodes, no second pass. Anything else (an alias, an error, a second document) gives
// false, and the composer reads the text again to expand the aliases or word the error.
class DirectBuilder {
 public:
  explicit DirectBuilder(std::string_view text) : text_(text) {}

  bool build(Value& root) {
    Parser p;
    yaml_parser_set_input_string(&p.parser, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    yaml_parser_set_encoding(&p.parser, YAML_UTF8_ENCODING);
    int documents = 0;
    for (;;) {
      Event ev;
      if (yaml_parser_parse(&p.parser, &ev.event) == 0) return false;
      const yaml_event_t& e = ev.event;
      switch (e.type) {
        case YAML_STREAM_END_EVENT: return documents == 1;
        case YAML_DOCUMENT_START_EVENT:
          if (++documents > 1) return false;
          break;
        case YAML_ALIAS_EVENT: return false;
        case YAML_SCALAR_EVENT: {
          const yaml_char_t* tag = e.data.scalar.tag;
          slot(root) = resolve_scalar(std::string(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length),
                                      style_of(e.data.scalar.style),
                                      tag == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(tag)),
                                      mark_of(e.start_mark));
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          if (stack_.size() + 1 > kMaxDepth) return false;
          bool seq = e.type == YAML_SEQUENCE_START_EVENT;
          const yaml_char_t* raw_tag = seq ? e.data.sequence_start.tag : e.data.mapping_start.tag;
          std::string_view tag = raw_tag == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(raw_tag));
          bool plain_tag = tag.empty() || tag == "!" ||
                           (tag.substr(0, kTagPrefix.size()) == kTagPrefix &&
                            tag.substr(kTagPrefix.size()) == (seq ? "seq" : "map"));
          Mark mark = mark_of(e.start_mark);
          Value* target = &slot(root);
          if (!plain_tag) {
            target->kind = Value::Kind::Tagged;
            target->text = std::string(tag);
            target->mark = mark;
            target = &target->items.emplace_back();
          }
          target->kind = seq ? Value::Kind::Sequence : Value::Kind::Mapping;
          target->mark = mark;
          stack_.push_back(target);
          if (pending_.size() < stack_.size()) pending_.emplace_back();
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
          if (!stack_.empty()) close();
          break;
        default:
          break;
      }
    }
  }

 private:
  // Where the next node goes: the root, or the end of the innermost open collection's children.
  Value& slot(Value& root) {
    if (stack_.empty()) return root;
    return pending_[stack_.size() - 1].emplace_back();
  }

  // The innermost collection is complete: its children move in, its list or mapping sized once.
  void close() {
    Value& v = *stack_.back();
    std::vector<Value>& children = pending_[stack_.size() - 1];
    if (v.kind == Value::Kind::Sequence) {
      v.items.reserve(children.size());
      for (Value& child : children) v.items.push_back(std::move(child));
    } else {
      v.entries.reserve(children.size() / 2);
      for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
        v.entries.emplace_back(std::move(children[i]), std::move(children[i + 1]));
      }
    }
    children.clear();
    stack_.pop_back();
  }

  std::string_view text_;
  // The open collections, outermost first. An open collection stays put in its parent's children:
  // only the innermost one's children grow.
  std::vector<Value*> stack_;
  // pending_[i]: the children of stack_[i] read so far (a mapping's keys and values alternate),
  // kept apart so that each list and mapping is allocated once, at its full size.
  std::vector<std::vector<Value>> pending_;
};

bool at_first_character(const Mark& m) { return m.line == 1 && m.column == 1; }

}  // namespace

std::string format_error(const Error& error) {
  std::string out;
  if (!error.place.empty()) out = error.place + ": ";
  out += error.message;
  if (error.mark && !at_first_character(*error.mark)) {
    out += fmt::format(" at line {} column {}", error.mark->line, error.mark->column);
  }
  if (!error.context.empty()) {
    out += ", " + error.context;
    if (error.context_mark && !at_first_character(*error.context_mark)) {
      out += fmt::format(" at line {} column {}", error.context_mark->line, error.context_mark->column);
    }
  }
  return out;
}

qm::Result<Value, Error> read_document(std::string_view text) {
  // libyaml asserts on a null input, also an empty one.
  if (text.data() == nullptr) text = std::string_view("", 0);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  {
    Value root;
    if (DirectBuilder(text).build(root)) return root;
  }
  Composer composer(text);
  if (!composer.compose()) return qm::fail(std::move(composer.error()));
  Expander expander(composer.nodes(), composer.has_alias());
  Value root;
  if (!expander.build(composer.root(), 0, nullptr, root)) return qm::fail(std::move(expander.error()));
  return root;
}

}  // namespace yaml
