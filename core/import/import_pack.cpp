// YAML packs: the configuration's own chord items under `chords:`; each text or markdown chord
// becomes a text chord, everything else about it is dropped. Only the fields taken are checked.
#include <fmt/format.h>

#include <array>
#include <bitset>

#include "core/import/import_item.h"
#include "core/yaml/read.h"
#include "core/yaml/typed.h"

namespace import_ {

namespace {

using yaml::Value;
using Kind = Value::Kind;

// A null with `empty_plain` set gets its own treatment: as the document or the chord list it reads
// as no chords, and as a chord it is reported as lacking `keys`. Other nulls there are type
// errors.
bool empty_plain(const Value& v) { return v.kind == Kind::Null && v.empty_plain; }

// The enumerators index kFieldNames as well as `seen` and `fields` in read_item, so names and
// enumerators must stay in the same order, with kFieldCount last.
enum Field { kKeys, kText, kMd, kGroup, kFieldCount };
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {"keys", "text", "md", "group"};

// A text field: a null leaves it unset, any other scalar gives its text.
std::optional<yaml::Error> read_text(const Value& value, const std::string& at, std::optional<std::string>& out) {
  const Value& v = yaml::untag(value);
  if (v.kind == Kind::Null) return std::nullopt;
  if (!v.is_scalar()) return yaml::invalid_type(v, "a string", at);
  out = v.text;
  return std::nullopt;
}

// Returns the first error, or nothing on success. Values are gathered in `fields` and moved into
// `item` only once all checks have passed; `origin` is left to read_items.
std::optional<yaml::Error> read_item(const Value& node, const std::string& place, ImportItem& item) {
  const Value& v = yaml::untag(node);
  if (v.kind != Kind::Mapping) {
    if (empty_plain(v)) return yaml::error_at(v, "missing field `keys`", place);
    return yaml::invalid_type(v, "struct RawChord", place);
  }
  std::bitset<kFieldCount> seen;
  std::array<std::optional<std::string>, kFieldCount> fields;
  for (const auto& [key, value] : v.entries) {
    const Value& k = yaml::untag(key);
    if (!k.is_scalar()) return yaml::invalid_type(k, "field identifier", place);
    std::size_t field = 0;
    while (field < kFieldCount && kFieldNames[field] != k.text) ++field;
    if (field == kFieldCount) continue;
    // Tested on `seen` and not on `fields`, because a null `text` leaves its field unset and a
    // second `text` after it must still be refused.
    if (seen[field]) return yaml::error_at(key, fmt::format("duplicate field `{}`", k.text), place);
    seen.set(field);
    if (field == kKeys && !yaml::untag(value).is_scalar()) {
      return yaml::invalid_type(yaml::untag(value), "a string", yaml::field_place(place, k.text));
    }
    if (auto e = read_text(value, yaml::field_place(place, k.text), fields[field])) return e;
  }
  if (!fields[kKeys]) return yaml::error_at(v, "missing field `keys`", place);
  item.keys = std::move(fields[kKeys]);
  // `text` wins over `md` when both are set, even if it is the empty string; with neither, the
  // body is empty.
  item.text = fields[kText] ? std::move(*fields[kText]) : fields[kMd] ? std::move(*fields[kMd]) : "";
  item.group = std::move(fields[kGroup]);
  return std::nullopt;
}

// Appends chords as they are read, so after an error `items` still holds those before the bad one
// and the caller has to discard them.
std::optional<yaml::Error> read_items(const Value& top_node, std::vector<ImportItem>& items) {
  const Value& top = yaml::untag(top_node);
  if (empty_plain(top)) return std::nullopt;
  if (top.kind != Kind::Mapping) return yaml::invalid_type(top, "struct Pack", "");
  bool seen = false;
  for (const auto& [key, value] : top.entries) {
    const Value& k = yaml::untag(key);
    if (!k.is_scalar()) return yaml::invalid_type(k, "field identifier", "");
    if (k.text != "chords") continue;
    if (seen) return yaml::error_at(key, "duplicate field `chords`", "");
    // Set before the empty list is skipped, so an empty `chords:` followed by another `chords:`
    // counts as a duplicate.
    seen = true;
    const Value& list = yaml::untag(value);
    if (empty_plain(list)) continue;
    if (list.kind != Kind::Sequence) return yaml::invalid_type(list, "a sequence", "chords");
    items.reserve(list.items.size());
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      ImportItem item;
      // The error place takes the index from 0, while `origin` below counts from 1.
      if (auto e = read_item(list.items[i], yaml::index_place("chords", i), item)) return e;
      item.origin = fmt::format("chord {}", i + 1);
      items.push_back(std::move(item));
    }
  }
  return std::nullopt;
}

}  // namespace

ImportReading read_pack(std::string_view text) {
  ImportReading out;
  auto doc = yaml::read_document(text);
  if (!doc) {
    out.notes.push_back(fmt::format("not a quillmar pack: {}", yaml::format_error(doc.error())));
    return out;
  }
  if (auto e = read_items(*doc, out.items)) {
    // One bad chord rejects the whole pack: if the third fails, the first two are already in
    // `out.items` and must go.
    out.items.clear();
    out.notes.push_back(fmt::format("not a quillmar pack: {}", yaml::format_error(*e)));
  }
  return out;
}

}  // namespace import_
