/*
 * Wraps libyaml's parser as a pull reader holding one event at a time. The first next() must come
 * before any event is read, and each further call frees the previous event along with the text
 * that scalar() points into. read_node and skip_node both start on a node's first event and, on
 * success, leave the reader on its last, so the caller advances to reach the following node.
 */
#include "core/yaml/events.h"

#include "core/yaml/read.h"
#include "core/yaml/scalar.h"

namespace yaml {
namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

std::string_view tag_text(const yaml_char_t* tag) {
  return tag == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(tag));
}

}  // namespace

ScalarStyle style_of(yaml_scalar_style_t s) {
  switch (s) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::Folded;
    default: return ScalarStyle::Plain;
  }
}

Events::Events(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  yaml_parser_initialize(&parser_);
  yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
}

Events::~Events() {
  if (has_event_) yaml_event_delete(&event_);
  yaml_parser_delete(&parser_);
}

bool Events::next() {
  // libyaml allocates memory inside the event, so it is released before the slot is reused. A
  // failed parse clears the flag, which keeps the destructor from deleting an event that is not
  // there.
  if (has_event_) yaml_event_delete(&event_);
  has_event_ = yaml_parser_parse(&parser_, &event_) != 0;
  return has_event_;
}

bool read_node(Events& events, std::size_t depth, Value& out) {
  // This refers to the reader's own slot, which next() overwrites, so the kind, tag and mark are
  // taken out before the loop advances.
  const yaml_event_t& e = events.event();
  switch (e.type) {
    case YAML_SCALAR_EVENT:
      out = resolve_scalar(std::string(events.scalar()), style_of(e.data.scalar.style), tag_text(e.data.scalar.tag),
                           mark_of(e.start_mark));
      return true;
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: break;
    default: return false;  // an alias, or an event no node starts with
  }
  if (depth + 1 > kMaxDepth) return false;
  bool seq = e.type == YAML_SEQUENCE_START_EVENT;
  std::string_view tag = tag_text(seq ? e.data.sequence_start.tag : e.data.mapping_start.tag);
  // A tag that only names the collection's own kind adds nothing. With another tag, out becomes a
  // Tagged value whose single item is the collection.
  bool plain_tag = tag.empty() || tag == "!" ||
                   (tag.substr(0, kTagPrefix.size()) == kTagPrefix && tag.substr(kTagPrefix.size()) == (seq ? "seq" : "map"));
  Mark mark = mark_of(e.start_mark);
  Value* target = &out;
  if (!plain_tag) {
    out.kind = Value::Kind::Tagged;
    out.text = std::string(tag);
    out.mark = mark;
    target = &out.items.emplace_back();
  }
  target->kind = seq ? Value::Kind::Sequence : Value::Kind::Mapping;
  target->mark = mark;
  yaml_event_type_t end = seq ? YAML_SEQUENCE_END_EVENT : YAML_MAPPING_END_EVENT;
  for (;;) {
    if (!events.next()) return false;
    // An end event seen here closes this collection, because nested calls consume their own. An
    // empty collection returns on the first pass.
    if (events.type() == end) return true;
    if (seq) {
      if (!read_node(events, depth + 1, target->items.emplace_back())) return false;
    } else {
      auto& entry = target->entries.emplace_back();
      if (!read_node(events, depth + 1, entry.first)) return false;
      // The key's read stops on its last event, so one more step is needed to reach the value.
      if (!events.next() || !read_node(events, depth + 1, entry.second)) return false;
    }
  }
}

bool skip_node(Events& events, std::size_t depth) {
  std::size_t open = 0;
  do {
    switch (events.type()) {
      case YAML_SCALAR_EVENT: break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        // Counts the collection before comparing, so the limit falls where read_node puts it.
        if (depth + ++open > kMaxDepth) return false;
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: --open; break;
      default: return false;
    }
    // A scalar returns here at once; a collection returns when its own end event brings the count
    // back to zero.
    if (open == 0) return true;
  } while (events.next());
  return false;
}

}  // namespace yaml
