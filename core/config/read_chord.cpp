// Chord items, their contexts, `size:` and `when:` values. An item is read by the rules of a file
// (any scalar reads as text, an empty value is an empty list); a context's body fields are first
// set aside as generic values and then read by stricter rules, where only text is text and an
// empty value is a null.
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "core/config/read.h"
#include "core/config/read_stream.h"
#include "core/yaml/typed.h"

namespace config {
namespace {

using yaml::Value;
using Entry = std::pair<Value, Value>;
using Kind = Value::Kind;

// Item: a value as the file holds it. Generic: a value set aside whole, as a context's body is.
enum class Mode { Item, Generic };

// The numbers are shared by position: they index `kFieldNames`, and the streaming reader uses them
// bare, such as 0 for `keys` and 9 for `stroke`. A field added in the middle shifts every later
// one, so those literals must move with it.
enum Field {
  kKeys, kText, kMd, kTable, kDiagram, kSource, kShape, kColor, kFill, kStroke, kSize, kImage, kAction,
  kFile, kKind, kRun, kPipe, kTimeoutMs, kApps, kSubmit, kGroup, kWhen, kContexts, kFieldCount
};

// Same order as `Field`. A name left out would still compile, with an empty string in the last
// slot. The names also appear in error places and duplicate messages.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "keys", "text", "md", "table", "diagram", "source", "shape", "color", "fill", "stroke", "size", "image",
    "action", "file", "kind", "run", "pipe", "timeout_ms", "apps", "submit", "group", "when", "contexts"};

// The letters only choose a candidate; the full comparison in `is` decides. So "cat" is tried
// against `color` and gives -1. A new key needs a branch here as well as its enum value and name.
int field_of(std::string_view name) {
  // Every key of every chord comes here: the first letter picks the one or few names to compare.
  auto is = [&](Field field) { return name == kFieldNames[field] ? static_cast<int>(field) : -1; };
  // The cases below read `name[1]` without a check of their own. The shortest key, `md`, has two
  // letters, so nothing valid is lost.
  if (name.size() < 2) return -1;
  switch (name[0]) {
    case 'a': return name[1] == 'c' ? is(kAction) : is(kApps);
    case 'c': return name.size() == 8 ? is(kContexts) : is(kColor);
    case 'd': return is(kDiagram);
    // `fill` and `file` first differ at the fourth letter; the length test comes first so that
    // `name[3]` exists.
    case 'f': return name.size() == 4 && name[3] == 'l' ? is(kFill) : is(kFile);
    case 'g': return is(kGroup);
    case 'i': return is(kImage);
    case 'k': return name[1] == 'e' ? is(kKeys) : is(kKind);
    case 'm': return is(kMd);
    case 'p': return is(kPipe);
    case 'r': return is(kRun);
    case 's':
      switch (name[1]) {
        case 'o': return is(kSource);
        case 'h': return is(kShape);
        case 't': return is(kStroke);
        case 'i': return is(kSize);
        case 'u': return is(kSubmit);
        default: return -1;
      }
    case 't': return name[1] == 'e' ? is(kText) : name[1] == 'a' ? is(kTable) : is(kTimeoutMs);
    case 'w': return is(kWhen);
    default: return -1;
  }
}

// Tags are not removed here and nothing is converted to text. On false, `out` may be half filled,
// so callers pass a local and drop it.
bool when_item(const Value& v, when::WhenItem& out) {
  if (v.kind == Kind::Text) {
    out.kind = when::WhenItem::Kind::Text;
    out.text = v.text;
    return true;
  }
  if (v.kind != Kind::Mapping) return false;
  out.kind = when::WhenItem::Kind::Map;
  for (const auto& [k, val] : v.entries) {
    // One number, boolean or null among the keys or values refuses the whole item: `{app: 5}` is
    // no match.
    if (k.kind != Kind::Text || val.kind != Kind::Text) return false;
    out.map[k.text] = val.text;  // a repeated key keeps its later value
  }
  return true;
}

// A single item is tried first, then a list of items. Lists do not nest, since an element must
// itself be a text or a mapping. An empty list is accepted and gives kind `List` with no items.
bool when_spec(const Value& v, when::WhenSpec& out) {
  when::WhenItem one;
  if (when_item(v, one)) {
    out.kind = when::WhenSpec::Kind::One;
    out.items.push_back(std::move(one));
    return true;
  }
  if (v.kind != Kind::Sequence) return false;
  out.kind = when::WhenSpec::Kind::List;
  out.items.reserve(v.items.size());
  for (const Value& e : v.items) {
    when::WhenItem item;
    if (!when_item(e, item)) return false;
    out.items.push_back(std::move(item));
  }
  return true;
}

// Digits only, with an optional "+": a non-negative decimal integer as written.
bool is_decimal_digits(std::string_view t) {
  // At most one sign goes: "+5" passes, while "+", "++5", "-5" and "1.5" do not.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
}

// An integer becomes a width and a text becomes a spec, so a quoted "300" is kept as text.
// Negative or too large integers, floats and booleans match neither; the caller deals with null
// before calling.
bool size_spec(const Value& v, SizeSpec& out) {
  // The range is tested before the narrowing cast: 4294967295 is the largest width, and 4294967296
  // would otherwise wrap to 0.
  if (v.kind == Kind::Int && !v.negative && v.magnitude <= std::numeric_limits<std::uint32_t>::max()) {
    out.kind = SizeSpec::Kind::Width;
    out.width = static_cast<std::uint32_t>(v.magnitude);
    return true;
  }
  if (v.kind == Kind::Text) {
    out.kind = SizeSpec::Kind::Spec;
    out.spec = v.text;
    return true;
  }
  return false;
}

// A key path, put into words only when a failure needs it: most chords read without one.
struct Place {
  // Both pointers are borrowed. A `Place` is a link in a chain through the callers' stack frames,
  // so each parent must outlive its children.
  const std::string* base = nullptr;  // the outermost place as text
  const Place* parent = nullptr;      // else the place this one is under
  std::string_view field;             // a mapping key under it, or
  std::size_t index = 0;              // a list element when `field` is empty
  bool is_index = false;

  // Builds the path from the outermost place inwards by recursion. For element 2 of "chords" and
  // the field `size`, it calls `index_place` on "chords" and then `field_place` on that result.
  std::string text() const {
    std::string under = parent != nullptr ? parent->text() : base != nullptr ? *base : std::string();
    // Tested before `field`, which is empty for a list element; the other order would drop the
    // index from the path.
    if (is_index) return yaml::index_place(under, index);
    if (field.empty()) return under;
    return yaml::field_place(under, field);
  }
  // The child keeps `this`, so it may be made on a temporary only when it is used within the same
  // full expression.
  Place at_field(std::string_view name) const { return Place{nullptr, this, name, 0, false}; }
  Place at_index(std::size_t i) const { return Place{nullptr, this, {}, i, true}; }
};

// Every reading method returns false at the first failure with `error` set, and leaves in `out`
// whatever was read before it. The entry points below make a new Reader for each call.
class Reader {
 public:
  yaml::Error error;

  bool chord(const Value& item, const Place& place, Mode mode, RawChord& out) {
    const Value& v = mode == Mode::Item ? yaml::untag(item) : item;
    // Pointers into the item's own entries, not copies. This is the form `context` also uses to
    // hand on just part of a mapping.
    std::vector<const Entry*> entries;
    if (v.kind == Kind::Mapping) {
      entries.reserve(v.entries.size());
      for (const Entry& e : v.entries) entries.push_back(&e);
    } else if (!(mode == Mode::Item && v.kind == Kind::Null && v.empty_plain)) {
      return fail(yaml::invalid_type(v, "struct RawChord", place.text()));
    }
    return chord_entries(entries, place, mode, out);
  }

  // Takes `default` and `when` for the context itself and passes the remaining entries to the
  // chord reader as the body. An item with nothing written succeeds and leaves `out` as it was
  // given.
  bool context(const Value& item, const Place& place, Mode mode, RawContext& out) {
    const Value& v = mode == Mode::Item ? yaml::untag(item) : item;
    if (v.kind != Kind::Mapping) {
      if (mode == Mode::Item && v.kind == Kind::Null && v.empty_plain) return true;
      return fail(yaml::invalid_type(v, "struct RawContext", place.text()));
    }
    bool seen_default = false;
    bool seen_when = false;
    std::vector<const Entry*> body;
    for (const Entry& e : v.entries) {
      const Value& key = mode == Mode::Item ? yaml::untag(e.first) : e.first;
      // In a file any scalar key is compared by its text; in a value set aside the key must be a
      // text.
      bool named = mode == Mode::Item ? key.is_scalar() : key.kind == Kind::Text;
      if (named && key.text == "default") {
        if (seen_default) return fail(yaml::error_at(e.first, "duplicate field `default`", place.text()));
        seen_default = true;
        const Value& b = mode == Mode::Item ? yaml::untag(e.second) : e.second;
        if (b.kind != Kind::Bool) return fail(yaml::invalid_type(b, "a boolean", place.at_field("default").text()));
        out.is_default = b.boolean;
      } else if (named && key.text == "when") {
        if (seen_when) return fail(yaml::error_at(e.first, "duplicate field `when`", place.text()));
        seen_when = true;
        if (!read_when(e.second, place.at_field("when"), out.when)) return false;
      } else {
        // Keys that are not scalars land here too. The body is read as Generic, where such a key
        // is skipped, while the same key directly in a chord item is an error.
        body.push_back(&e);
      }
    }
    // Generic whatever `mode` is: the body follows the stricter rules even when the context comes
    // straight from the file. A `contexts` list inside the body is then read that way at every
    // depth.
    return chord_entries(body, place, Mode::Generic, out.body);
  }

 bool fail(yaml::Error e) {
    error = std::move(e);
    return false;
  }

 private:
  // Entries are read in file order, so the first bad one decides the error. A missing field is not
  // an error: `keys` simply stays empty.
  bool chord_entries(const std::vector<const Entry*>& entries, const Place& place, Mode mode, RawChord& out) {
    std::bitset<kFieldCount> seen;
    for (const Entry* e : entries) {
      int field = -1;
      if (mode == Mode::Item) {
        const Value& key = yaml::untag(e->first);
        if (!key.is_scalar()) return fail(yaml::invalid_type(key, "field identifier", place.text()));
        field = field_of(key.text);
      } else if (e->first.kind == Kind::Text) {
        field = field_of(e->first.text);
      }
      if (field < 0) continue;  // an unknown key is skipped with its value
      // Only known fields are tracked, so an unknown key may repeat. The check comes before the
      // value is read, so the second value is never looked at.
      if (seen[static_cast<std::size_t>(field)]) {
        return fail(yaml::error_at(e->first, fmt::format("duplicate field `{}`", kFieldNames[static_cast<std::size_t>(field)]), place.text()));
      }
      seen.set(static_cast<std::size_t>(field));
      if (!read_field(static_cast<Field>(field), e->second, place, mode, out)) return false;
    }
    return true;
  }

 public:
  // Public because `read_chord_field` reads one field without a whole item. A null leaves most
  // optional fields unset, the same as an absent key; `apps` and `contexts` follow the rules of
  // `sequence`.
  bool read_field(Field field, const Value& value, const Place& place, Mode mode, RawChord& out) {
    Place at = place.at_field(kFieldNames[field]);
    switch (field) {
      case kKeys: return text(value, at, mode, out.keys);
      case kText: return optional_text(value, at, mode, out.text);
      case kMd: return optional_text(value, at, mode, out.md);
      case kTable: return optional_text(value, at, mode, out.table);
      case kDiagram: return optional_text(value, at, mode, out.diagram);
      case kSource: return optional_text(value, at, mode, out.source);
      case kShape: return optional_text(value, at, mode, out.shape);
      case kColor: return optional_text(value, at, mode, out.color);
      case kFill: return optional_text(value, at, mode, out.fill);
      case kStroke: return optional_text(value, at, mode, out.stroke);
      case kImage: return optional_text(value, at, mode, out.image);
      case kAction: return optional_text(value, at, mode, out.action);
      case kFile: return optional_text(value, at, mode, out.file);
      case kKind: return optional_text(value, at, mode, out.kind);
      case kRun: return optional_text(value, at, mode, out.run);
      case kPipe: return optional_text(value, at, mode, out.pipe);
      case kGroup: return optional_text(value, at, mode, out.group);
      case kSize: {
        // The value is looked at with any tag still on it, in both modes, unlike `timeout_ms` and
        // `submit` below.
        if (value.kind == Kind::Null) return true;
        SizeSpec size;
        if (!size_spec(value, size)) {
          return fail(yaml::error_at(value, "data did not match any variant of untagged enum SizeSpec", at.text()));
        }
        out.size = std::move(size);
        return true;
      }
      case kTimeoutMs: {
        const Value& v = mode == Mode::Item ? yaml::untag(value) : value;
        if (v.kind == Kind::Null) return true;
        // A plain decimal past 64 bits reads as a float, but it is still an integer out of range.
        if (v.kind == Kind::Float && v.style == yaml::ScalarStyle::Plain && is_decimal_digits(v.text)) {
          return fail(yaml::error_at(v, fmt::format("invalid value: integer `{}`, expected u32", v.text), at.text()));
        }
        // The order picks the message: -1 or 1.5 is a wrong type, while 5000000000 is an integer
        // and fails the range test on the next line.
        if (v.kind != Kind::Int || v.negative) return fail(yaml::invalid_type(v, "u32", at.text()));
        if (v.magnitude > std::numeric_limits<std::uint32_t>::max()) return fail(yaml::invalid_value(v, "u32", at.text()));
        out.timeout_ms = static_cast<std::uint32_t>(v.magnitude);
        return true;
      }
      case kSubmit: {
        const Value& v = mode == Mode::Item ? yaml::untag(value) : value;
        if (v.kind == Kind::Null) return true;
        if (v.kind != Kind::Bool) return fail(yaml::invalid_type(v, "a boolean", at.text()));
        out.submit = v.boolean;
        return true;
      }
      case kWhen: return read_when(value, at, out.when);
      case kApps: {
        const Value* list = nullptr;
        if (!sequence(value, at, mode, list)) return false;
        if (list == nullptr) return true;
        for (std::size_t i = 0; i < list->items.size(); ++i) {
          std::string one;
          // Elements go through `text`, not `optional_text`, so a null element is not passed over
          // as a missing field would be.
          if (!text(list->items[i], at.at_index(i), mode, one)) return false;
          out.apps.push_back(std::move(one));
        }
        return true;
      }
      case kContexts: {
        const Value* list = nullptr;
        if (!sequence(value, at, mode, list)) return false;
        if (list == nullptr) return true;
        out.contexts.reserve(list->items.size());
        for (std::size_t i = 0; i < list->items.size(); ++i) {
          RawContext one;
          // The mode is passed on, so a branch of a file's chord may be an empty item, but one
          // nested in a context's body may not.
          if (!context(list->items[i], at.at_index(i), mode, one)) return false;
          out.contexts.push_back(std::move(one));
        }
        return true;
      }
      case kFieldCount: break;
    }
    return true;
  }

 private:
  // Takes no mode because conditions follow the same strict rules everywhere. The value is read
  // into a local first, so a failure leaves `out` untouched.
  bool read_when(const Value& value, const Place& at, std::optional<when::WhenSpec>& out) {
    if (value.kind == Kind::Null) return true;
    when::WhenSpec spec;
    if (!when_spec(value, spec)) {
      return fail(yaml::error_at(value, "data did not match any variant of untagged enum WhenSpec", at.text()));
    }
    out = std::move(spec);
    return true;
  }

  // A text that must be there: in a file any scalar gives its text; set aside, only a text does.
  bool text(const Value& value, const Place& at, Mode mode, std::string& out) {
    if (mode == Mode::Item) {
      const Value& v = yaml::untag(value);
      // With `keys: 5` in a file the result is the text "5"; the same entry in a context's body
      // fails below.
      if (!v.is_scalar()) return fail(yaml::invalid_type(v, "a string", at.text()));
      out = v.text;
      return true;
    }
    if (value.kind != Kind::Text) return fail(yaml::invalid_type(value, "a string", at.text()));
    out = value.text;
    return true;
  }

  bool optional_text(const Value& value, const Place& at, Mode mode, OptionalText& out) {
    const Value& v = mode == Mode::Item ? yaml::untag(value) : value;
    // Null must be caught before `text` is called: in a file that would store a written `~` as a
    // text, and in a body it would be an error.
    if (v.kind == Kind::Null) return true;
    std::string t;
    if (!text(value, at, mode, t)) return false;
    out = std::move(t);
    return true;
  }

  // A list field: `list` is left null for an empty value written in the file.
  bool sequence(const Value& value, const Place& at, Mode mode, const Value*& list) {
    const Value& v = mode == Mode::Item ? yaml::untag(value) : value;
    if (v.kind == Kind::Sequence) {
      list = &v;
      return true;
    }
    if (mode == Mode::Item && v.kind == Kind::Null && v.empty_plain) return true;
    return fail(yaml::invalid_type(v, "a sequence", at.text()));
  }
};

}  // namespace

// The header repeats these three numbers because `Field` is local to this file. The other numbers
// used by the streaming reader are not covered by this check.
static_assert(kApps == kAppsField && kWhen == kWhenField && kContexts == kContextsField);

int chord_field(std::string_view name) { return field_of(name); }

// `keys` counts as a text field; -1 and `kFieldCount` do not. A new field of another type must be
// listed here, or the streaming reader would store its scalar as a text.
bool is_text_field(int field) {
  switch (field) {
    case kSize:
    case kTimeoutMs:
    case kApps:
    case kSubmit:
    case kWhen:
    case kContexts: return false;
    default: return field >= 0 && field < kFieldCount;
  }
}

// `field` must be a valid number, since it indexes `kFieldNames` unchecked; callers rule out -1
// first. The error is dropped and only success is reported, because the streaming reader gives up
// on false.
bool read_chord_field(int field, const yaml::Value& value, RawChord& out, bool set_aside) {
  Reader reader;
  return reader.read_field(static_cast<Field>(field), value, Place{}, set_aside ? Mode::Generic : Mode::Item, out);
}

qm::Result<RawChord, yaml::Error> read_chord_value(const yaml::Value& item, const std::string& place) {
  Reader reader;
  RawChord chord;
  if (!reader.chord(item, Place{&place}, Mode::Item, chord)) return qm::fail(std::move(reader.error));
  return chord;
}

// As `read_chord_value`, but the place is given as a list and an index, so its text is put
// together only on failure. `outer` is a named local because the element's place points to it.
qm::Result<RawChord, yaml::Error> read_chord_element(const yaml::Value& item, const std::string& list, std::size_t index) {
  Reader reader;
  RawChord chord;
  Place outer{&list};
  if (!reader.chord(item, outer.at_index(index), Mode::Item, chord)) return qm::fail(std::move(reader.error));
  return chord;
}

// For callers that want the failure as a finished message; the place is empty, so it names only
// the path within the item.
qm::Result<RawChord, std::string> read_chord(const yaml::Value& item) {
  auto r = read_chord_value(item, "");
  if (!r.ok()) return qm::fail(yaml::format_error(r.error()));
  return std::move(r).value();
}

}  // namespace config
