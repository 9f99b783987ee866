#include "core/config/read_stream.h"

#include <bitset>

#include "core/yaml/events.h"
#include "core/yaml/read.h"
#include "core/yaml/scalar.h"

namespace config {
namespace {

using yaml::Events;

constexpr std::size_t kFields = 23;

// The top mapping, the `chords:` list and the item are open around an item's field values.
constexpr std::size_t kFieldDepth = 3;

bool is_null_text(std::string_view t) { return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL"; }

OptionalText& optional_field(RawChord& c, int field) {
  switch (field) {
    case 1: return c.text;
    case 2: return c.md;
    case 3: return c.table;
    case 4: return c.diagram;
    case 5: return c.source;
    case 6: return c.shape;
    case 7: return c.color;
    case 8: return c.fill;
    case 9: return c.stroke;
    case 11: return c.image;
    case 12: return c.action;
    case 13: return c.file;
    case 14: return c.kind;
    case 15: return c.run;
    case 16: return c.pipe;
    default: return c.group;
  }
}

// The context items' own fields stand inside the contexts list, inside the chord item.
constexpr std::size_t kContextFieldDepth = 5;

bool is_plain(const Events& events) { return events.event().data.scalar.style == YAML_PLAIN_SCALAR_STYLE; }

// A text field of a context's body from an untagged scalar, by the stricter rules of values set
// aside: only a text is a text, and a null leaves an optional field missing but fails `keys`.
bool set_aside_text(Events& events, int field, RawChord& out) {
  std::string_view text = events.scalar();
  if (is_plain(events)) {
    yaml::Value::Kind kind = yaml::plain_kind(text);
    if (kind == yaml::Value::Kind::Null && field != 0) return true;
    if (kind != yaml::Value::Kind::Text) return false;
  }
  if (field == 0) {
    out.keys.assign(text);
  } else {
    optional_field(out, field) = std::string(text);
  }
  return true;
}

// The text of an untagged scalar as a `when:` item takes it: quoted, or plain and resolving to a
// text (not a number, a boolean or a null, which the tree's reader refuses with its message).
bool when_text(const Events& events, std::string& out) {
  if (!events.untagged_scalar()) return false;
  std::string_view text = events.scalar();
  if (is_plain(events) && yaml::plain_kind(text) != yaml::Value::Kind::Text) return false;
  out.assign(text);
  return true;
}

// One `when:` item: a text, or a mapping of texts (a repeated key keeps its later value).
bool stream_when_item(Events& events, when::WhenItem& out) {
  if (events.type() == YAML_SCALAR_EVENT) {
    out.kind = when::WhenItem::Kind::Text;
    return when_text(events, out.text);
  }
  if (events.type() != YAML_MAPPING_START_EVENT || events.event().data.mapping_start.tag != nullptr) return false;
  out.kind = when::WhenItem::Kind::Map;
  for (;;) {
    if (!events.next()) return false;
    if (events.type() == YAML_MAPPING_END_EVENT) return true;
    std::string key;
    std::string value;
    if (!when_text(events, key) || !events.next() || !when_text(events, value)) return false;
    out.map[std::move(key)] = std::move(value);
  }
}

// A `when:` value as the tree's reader takes it: nothing for a null, one item, or a list of
// items. Anything else (a tag, an alias, a nested list, a number) is left to the tree's reader.
bool stream_when(Events& events, std::optional<when::WhenSpec>& out) {
  if (events.type() == YAML_SCALAR_EVENT && events.untagged_scalar() && is_plain(events) &&
      is_null_text(events.scalar())) {
    return true;
  }
  when::WhenSpec spec;
  if (events.type() == YAML_SEQUENCE_START_EVENT) {
    if (events.event().data.sequence_start.tag != nullptr) return false;
    spec.kind = when::WhenSpec::Kind::List;
    spec.items.reserve(4);  // a few items are the rule: the list then never grows
    for (;;) {
      if (!events.next()) return false;
      if (events.type() == YAML_SEQUENCE_END_EVENT) break;
      if (!stream_when_item(events, spec.items.emplace_back())) return false;
    }
  } else {
    spec.kind = when::WhenSpec::Kind::One;
    if (!stream_when_item(events, spec.items.emplace_back())) return false;
  }
  out = std::move(spec);
  return true;
}

// An `apps:` list: in a chord item every scalar gives its text as written; an empty value gives
// none. Anything else is left to the tree's reader.
bool stream_apps(Events& events, std::vector<std::string>& out) {
  if (events.type() == YAML_SCALAR_EVENT) {
    return events.untagged_scalar() && is_plain(events) && events.event().data.scalar.length == 0;
  }
  if (events.type() != YAML_SEQUENCE_START_EVENT || events.event().data.sequence_start.tag != nullptr) return false;
  for (;;) {
    if (!events.next()) return false;
    if (events.type() == YAML_SEQUENCE_END_EVENT) return true;
    if (!events.untagged_scalar()) return false;
    out.emplace_back(events.scalar());
  }
}

// One item of a chord's `contexts:` list starting at the current event: `default:` and `when:`
// for the context, every other entry for its body.
bool stream_context(Events& events, RawContext& out) {
  if (events.type() == YAML_SCALAR_EVENT) {
    const yaml_event_t& e = events.event();
    return events.untagged_scalar() && e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && e.data.scalar.length == 0;
  }
  if (events.type() != YAML_MAPPING_START_EVENT || events.event().data.mapping_start.tag != nullptr) return false;
  bool seen_default = false;
  bool seen_when = false;
  std::bitset<kFields> seen;
  for (;;) {
    if (!events.next()) return false;
    if (events.type() == YAML_MAPPING_END_EVENT) return true;
    if (!events.untagged_scalar()) return false;
    std::string_view name = events.scalar();
    if (name == "default") {
      if (seen_default || !events.next() || !events.untagged_scalar() || !is_plain(events)) return false;
      seen_default = true;
      std::string_view b = events.scalar();
      if (b == "true" || b == "True" || b == "TRUE") {
        out.is_default = true;
      } else if (!(b == "false" || b == "False" || b == "FALSE")) {
        return false;
      }
      continue;
    }
    if (name == "when") {
      if (seen_when || !events.next()) return false;
      seen_when = true;
      if (!stream_when(events, out.when)) return false;
      continue;
    }
    int field = chord_field(name);
    if (!events.next()) return false;
    if (field < 0) {
      if (!yaml::skip_node(events, kContextFieldDepth)) return false;
      continue;
    }
    if (seen[static_cast<std::size_t>(field)]) return false;
    seen.set(static_cast<std::size_t>(field));
    if (is_text_field(field) && events.untagged_scalar()) {
      if (!set_aside_text(events, field, out.body)) return false;
      continue;
    }
    yaml::Value value;
    if (!yaml::read_node(events, kContextFieldDepth, value) || !read_chord_field(field, value, out.body, true)) return false;
  }
}

bool stream_contexts(Events& events, std::vector<RawContext>& contexts) {
  contexts.reserve(4);  // a few branches are the rule: the records are then never moved
  for (;;) {
    if (!events.next()) return false;
    if (events.type() == YAML_SEQUENCE_END_EVENT) return true;
    if (!stream_context(events, contexts.emplace_back())) return false;
  }
}

// One chord item starting at the current event. Untagged scalars of text fields, which make up
// nearly every chord, are taken as they come; any other field value is read whole as a Value and
// typed by the tree's rules.
bool stream_chord(Events& events, RawChord& out) {
  if (events.type() == YAML_SCALAR_EVENT) {
    // `-` with nothing after it: a chord with every field missing.
    const yaml_event_t& e = events.event();
    return events.untagged_scalar() && e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && e.data.scalar.length == 0;
  }
  if (events.type() != YAML_MAPPING_START_EVENT || events.event().data.mapping_start.tag != nullptr) return false;
  std::bitset<kFields> seen;
  for (;;) {
    if (!events.next()) return false;
    if (events.type() == YAML_MAPPING_END_EVENT) return true;
    if (!events.untagged_scalar()) return false;
    int field = chord_field(events.scalar());
    if (!events.next()) return false;
    if (field < 0) {
      if (!yaml::skip_node(events, kFieldDepth)) return false;
      continue;
    }
    if (seen[static_cast<std::size_t>(field)]) return false;
    seen.set(static_cast<std::size_t>(field));
    if (field == kContextsField && events.type() == YAML_SEQUENCE_START_EVENT &&
        events.event().data.sequence_start.tag == nullptr) {
      if (!stream_contexts(events, out.contexts)) return false;
      continue;
    }
    if (field == kWhenField) {
      if (!stream_when(events, out.when)) return false;
      continue;
    }
    if (field == kAppsField) {
      if (!stream_apps(events, out.apps)) return false;
      continue;
    }
    if (is_text_field(field) && events.untagged_scalar()) {
      std::string_view text = events.scalar();
      if (field == 0) {
        out.keys.assign(text);
      } else if (events.event().data.scalar.style != YAML_PLAIN_SCALAR_STYLE || !is_null_text(text)) {
        optional_field(out, field) = std::string(text);
      }
      continue;
    }
    yaml::Value value;
    if (!yaml::read_node(events, kFieldDepth, value) || !read_chord_field(field, value, out)) return false;
  }
}

bool stream_chords(Events& events, ChordSink& chords) {
  for (;;) {
    if (!events.next()) return false;
    if (events.type() == YAML_SEQUENCE_END_EVENT) return true;
    if (!stream_chord(events, chords.add())) return false;
  }
}

}  // namespace

bool stream_file(std::string_view text, yaml::Value& rest, ChordSink& chords) {
  Events events(text);
  if (!events.next() || events.type() != YAML_STREAM_START_EVENT) return false;
  if (!events.next() || events.type() != YAML_DOCUMENT_START_EVENT) return false;
  if (!events.next() || events.type() != YAML_MAPPING_START_EVENT || events.event().data.mapping_start.tag != nullptr) {
    return false;
  }
  rest.kind = yaml::Value::Kind::Mapping;
  rest.mark = yaml::mark_of(events.event().start_mark);
  bool streamed = false;
  for (;;) {
    if (!events.next()) return false;
    if (events.type() == YAML_MAPPING_END_EVENT) break;
    if (!events.untagged_scalar()) return false;
    auto& entry = rest.entries.emplace_back();
    bool is_chords = events.scalar() == "chords";
    if (!yaml::read_node(events, 1, entry.first) || !events.next()) return false;
    if (is_chords && !streamed && events.type() == YAML_SEQUENCE_START_EVENT &&
        events.event().data.sequence_start.tag == nullptr) {
      streamed = true;
      entry.second.kind = yaml::Value::Kind::Sequence;
      entry.second.mark = yaml::mark_of(events.event().start_mark);
      if (!stream_chords(events, chords)) return false;
      continue;
    }
    if (!yaml::read_node(events, 1, entry.second)) return false;
  }
  return events.next() && events.type() == YAML_DOCUMENT_END_EVENT && events.next() &&
         events.type() == YAML_STREAM_END_EVENT;
}

}  // namespace config
