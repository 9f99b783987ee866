// The top-level records of a configuration file and of a YAML pack.
#include "core/config/read.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "core/config/read_stream.h"
#include "core/json/write.h"
#include "core/yaml/typed.h"

namespace config {
namespace {

using yaml::Value;
using Kind = Value::Kind;

// Stricter than the plain Null test in optional_text: a null without the flag is refused where a
// list or mapping is expected.
bool empty_plain(const Value& v) { return v.kind == Kind::Null && v.empty_plain; }

// A text equal to another only when the values are equal: the kind and the value, never the way
// it was written (0x1F and 31 are one key).
void append_identity(std::string& out, const Value& v) {
  // The letter in front keeps kinds apart, and the length or end mark shows where a value stops,
  // so neighbours cannot run together. The integer 1 gives `i1;`, the text 1 gives `s1:1`, and a
  // list of both gives `[i1;s1:1]`.
  switch (v.kind) {
    case Kind::Null: out += 'n'; return;
    case Kind::Bool: out += v.boolean ? "bt" : "bf"; return;
    case Kind::Int: out += 'i' + yaml::integer_text(v) + ';'; return;
    case Kind::Float: out += 'f' + yaml::float_text(v.number) + ';'; return;
    case Kind::Text: out += 's' + std::to_string(v.text.size()) + ':' + v.text; return;
    case Kind::Sequence:
      out += '[';
      for (const Value& e : v.items) append_identity(out, e);
      out += ']';
      return;
    case Kind::Mapping:
      out += '{';
      // Entries are taken in their written order, so two mapping keys with the same entries in a
      // different order count as different.
      for (const auto& [k, val] : v.entries) {
        append_identity(out, k);
        append_identity(out, val);
      }
      out += '}';
      return;
    case Kind::Tagged:
      out += 't' + std::to_string(v.text.size()) + ':' + v.text;
      for (const Value& e : v.items) append_identity(out, e);
      return;
  }
}

// A text key is written as a JSON string, which sets it apart from a number or boolean in the
// message. Sequences, mappings and tagged keys get the general wording.
std::string duplicate_entry(const Value& key) {
  switch (key.kind) {
    case Kind::Null: return "duplicate entry with null key";
    case Kind::Bool: return fmt::format("duplicate entry with key `{}`", key.boolean ? "true" : "false");
    case Kind::Int: return "duplicate entry with key " + yaml::integer_text(key);
    case Kind::Float: return "duplicate entry with key " + yaml::float_text(key.number);
    case Kind::Text: {
      std::string out = "duplicate entry with key ";
      json::append_string(out, key.text);
      return out;
    }
    default: return "duplicate entry in YAML map";
  }
}

// Chord items appended to a list.
class Appender final : public ChordSink {
 public:
  explicit Appender(std::vector<RawChord>& chords) : chords_(chords) {}
  // The reference holds until the next add() or clear(), since a growing vector moves its records.
  RawChord& add() override { return chords_.emplace_back(); }
  void clear() override { chords_.clear(); }

 private:
  std::vector<RawChord>& chords_;
};

// Records read from the tree go on after any the stream gave.
void hand_over(std::vector<RawChord>& read, ChordSink& chords) {
  for (RawChord& chord : read) chords.add() = std::move(chord);
  // Swapping with an empty temporary gives the list's memory back, where clear() would keep its
  // capacity.
  std::vector<RawChord>().swap(read);
}

// A guess at how many items a chords list in `text` holds, so that the records are not moved
// each time the list outgrows its room: one per "keys:", never more than a minimal item
// ("- {keys: a, text: b}") per 16 bytes, so a file full of the word reserves no more than
// a file full of such items would use.
std::size_t expected_chords(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("keys:"); at != std::string_view::npos; at = text.find("keys:", at + 5)) ++count;
  // Just a reservation size, so a wrong guess does not affect the result. With 20 matches in 160
  // bytes the cap applies: 160 / 16 = 10.
  return std::min(count, text.size() / 16);
}

// Walks a parsed tree and fills a record. A method that meets a problem stores it in `error` and
// returns false, and its callers return at once, so the first failure in reading order is the one
// reported. The record may be partly filled by then and must be dropped.
class FileReader {
 public:
  // Meaningful only after a method has returned false.
  yaml::Error error;

  // A record's mapping: the top node, or the empty value of a document that is only `---`.
  bool record_entries(const Value& node, std::string_view expected, const std::string& place,
                      const std::vector<std::pair<Value, Value>>*& entries) {
    // Static because its address is handed to the caller and has to outlive this call.
    static const std::vector<std::pair<Value, Value>> kNone;
    const Value& v = yaml::untag(node);
    if (v.kind == Kind::Mapping) {
      entries = &v.entries;
      return true;
    }
    if (empty_plain(v)) {
      entries = &kNone;
      return true;
    }
    return fail(yaml::invalid_type(v, expected, place));
  }

  // The key's text, after checking that it is a scalar.
  bool key_name(const Value& key, const std::string& place, const std::string*& name) {
    const Value& k = yaml::untag(key);
    if (!k.is_scalar()) return fail(yaml::invalid_type(k, "field identifier", place));
    // Points into the tree rather than copying, so the name may be used only while the tree lives.
    name = &k.text;
    return true;
  }

  // Callers skip names they do not know before asking, so a repeated unknown key is not an error.
  bool once(std::unordered_set<std::string>& seen, const std::string& name, const Value& key, const std::string& place) {
    if (seen.insert(name).second) return true;
    return fail(yaml::error_at(key, fmt::format("duplicate field `{}`", name), place));
  }

  bool file(const Value& top, RawFile& out) {
    const std::vector<std::pair<Value, Value>>* entries = nullptr;
    if (!record_entries(top, "struct RawFile", "", entries)) return false;
    std::unordered_set<std::string> seen;
    for (const auto& [key, value] : *entries) {
      const std::string* name = nullptr;
      if (!key_name(key, "", name)) return false;
      const std::string& n = *name;
      bool known = n == "super" || n == "inject" || n == "feedback" || n == "log" || n == "save_key" || n == "vars" ||
                   n == "include" || n == "chords" || n == "clipboard_path" || n == "import" || n == "secrets";
      if (!known) continue;
      if (!once(seen, n, key, "")) return false;
      bool ok = true;
      if (n == "super") ok = optional_text(value, n, out.super_keys);
      if (n == "inject") ok = optional_text(value, n, out.inject);
      if (n == "feedback") ok = optional_text(value, n, out.feedback);
      if (n == "log") ok = optional_text(value, n, out.log);
      if (n == "save_key") ok = optional_text(value, n, out.save_key);
      if (n == "vars") ok = vars(value, out.vars);
      if (n == "include") ok = include(value, out.include);
      if (n == "chords") ok = chords(value, "chords", out.chords);
      if (n == "clipboard_path") ok = clipboard_path(value, out.clipboard_path);
      if (n == "import") ok = imports(value, out.imports);
      // Kept as an untyped value and not untagged, so a tag on it survives. A plain null leaves
      // the field unset.
      if (n == "secrets" && value.kind != Kind::Null) out.secrets = value;
      if (!ok) return false;
    }
    return true;
  }

  bool pack(const Value& top, Pack& out) {
    const std::vector<std::pair<Value, Value>>* entries = nullptr;
    if (!record_entries(top, "struct Pack", "", entries)) return false;
    std::unordered_set<std::string> seen;
    for (const auto& [key, value] : *entries) {
      const std::string* name = nullptr;
      if (!key_name(key, "", name)) return false;
      // The values of other keys are not looked at, though their names must still be scalars.
      if (*name != "chords") continue;
      // The duplicate test comes first, so a second `chords:` list fails before its items could be
      // added to those of the first.
      if (!once(seen, *name, key, "") || !chords(value, "chords", out.chords)) return false;
    }
    return true;
  }

 private:
  bool fail(yaml::Error e) {
    error = std::move(e);
    return false;
  }

  bool optional_text(const Value& value, const std::string& place, std::optional<std::string>& out) {
    const Value& v = yaml::untag(value);
    // Null leaves the field unset, the same as leaving the key out. Other scalars are accepted by
    // their text, so a number or boolean is not a type error here.
    if (v.kind == Kind::Null) return true;
    if (!v.is_scalar()) return fail(yaml::invalid_type(v, "a string", place));
    out = v.text;
    return true;
  }

  // Names and values stay typed nodes here. Duplicates are found by identity, so the number 1 and
  // the text "1" may both be defined.
  bool vars(const Value& value, std::vector<std::pair<Value, Value>>& out) {
    const Value& v = yaml::untag(value);
    if (empty_plain(v)) return true;
    if (v.kind != Kind::Mapping) return fail(yaml::invalid_type(v, "a YAML mapping", "vars"));
    std::unordered_set<std::string> seen;
    for (const auto& entry : v.entries) {
      std::string identity;
      append_identity(identity, entry.first);
      if (!seen.insert(std::move(identity)).second) {
        return fail(yaml::error_at(entry.first, duplicate_entry(entry.first), "vars"));
      }
    }
    // Copied once the whole mapping has passed, so a duplicate leaves `out` untouched.
    out = v.entries;
    return true;
  }

  bool include(const Value& value, std::vector<std::string>& out) {
    const Value& v = yaml::untag(value);
    if (empty_plain(v)) return true;
    if (v.kind != Kind::Sequence) return fail(yaml::invalid_type(v, "a sequence", "include"));
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      const Value& e = yaml::untag(v.items[i]);
      // The place carries the index counted from 0, so a bad second item is reported at
      // `include[1]`.
      if (!e.is_scalar()) return fail(yaml::invalid_type(e, "a string", yaml::index_place("include", i)));
      out.push_back(e.text);
    }
    return true;
  }

  bool chords(const Value& value, const std::string& place, std::vector<RawChord>& out) {
    const Value& v = yaml::untag(value);
    if (empty_plain(v)) return true;
    if (v.kind != Kind::Sequence) return fail(yaml::invalid_type(v, "a sequence", place));
    out.reserve(v.items.size());
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      // The list's place and the index go in separately, which spares building a place text for
      // each good item.
      auto chord = read_chord_element(v.items[i], place, i);
      if (!chord.ok()) return fail(std::move(chord).error());
      out.push_back(std::move(chord).value());
    }
    return true;
  }

  bool clipboard_path(const Value& value, std::optional<RawClipPath>& out) {
    const Value& v = yaml::untag(value);
    if (v.kind == Kind::Null) return true;
    if (v.kind != Kind::Mapping) return fail(yaml::invalid_type(v, "struct RawClipPath", "clipboard_path"));
    // Filled aside and moved out at the end, so a failure leaves `out` unset. An empty mapping
    // `{}` still yields a record, with its fields unset, while null yields none.
    RawClipPath clip;
    std::unordered_set<std::string> seen;
    for (const auto& [key, val] : v.entries) {
      const std::string* name = nullptr;
      if (!key_name(key, "clipboard_path", name)) return false;
      // Picks the member that the key fills; null marks an unknown key, which is skipped without
      // an error.
      std::optional<std::string>* field = *name == "folder"   ? &clip.folder
                                          : *name == "name"   ? &clip.name
                                          : *name == "escape" ? &clip.escape
                                          : *name == "multi"  ? &clip.multi
                                                              : nullptr;
      if (field == nullptr) continue;
      if (!once(seen, *name, key, "clipboard_path")) return false;
      if (!optional_text(val, yaml::field_place("clipboard_path", *name), *field)) return false;
    }
    out = std::move(clip);
    return true;
  }

  // Each list item becomes its own group of (format, path) pairs in written order. An item `{x: a,
  // y: b, x: c}` gives (x, c), (y, b).
  bool imports(const Value& value, std::vector<std::vector<std::pair<std::string, std::string>>>& out) {
    const Value& v = yaml::untag(value);
    if (empty_plain(v)) return true;
    if (v.kind != Kind::Sequence) return fail(yaml::invalid_type(v, "a sequence", "import"));
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      std::string at = yaml::index_place("import", i);
      const Value& element = yaml::untag(v.items[i]);
      std::vector<std::pair<std::string, std::string>> pairs;
      if (element.kind == Kind::Mapping) {
        for (const auto& [key, val] : element.entries) {
          const Value& k = yaml::untag(key);
          if (!k.is_scalar()) return fail(yaml::invalid_type(k, "a string", at));
          const Value& s = yaml::untag(val);
          if (!s.is_scalar()) return fail(yaml::invalid_type(s, "a string", yaml::field_place(at, k.text)));
          // A format written twice keeps its later path, in its first place.
          auto same = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == k.text; });
          if (same != pairs.end()) {
            same->second = s.text;
          } else {
            pairs.emplace_back(k.text, s.text);
          }
        }
      } else if (!empty_plain(element)) {
        return fail(yaml::invalid_type(element, "a map", at));
      }
      // An empty item is kept as an empty group, so a group's index stays equal to its item's
      // index in the file.
      out.push_back(std::move(pairs));
    }
    return true;
  }
};

}  // namespace

// Tries the streaming reader first, which hands chords to the sink as it goes and leaves the other
// keys in `rest`. If that or the typed reading of `rest` fails, its error is dropped and the text
// is read again as a complete tree. The result or message then comes from this second pass.
qm::Result<RawFile, std::string> read_raw_file(std::string_view text, ChordSink& chords) {
  {
    // These locals sit in their own scope so that the first pass's tree is freed before the second
    // builds another.
    Value rest;
    FileReader reader;
    RawFile file;
    if (stream_file(text, rest, chords) && reader.file(rest, file)) {
      // A `chords:` list that was not streamed (a tagged one, say) was read from `rest`.
      hand_over(file.chords, chords);
      return file;
    }
    // The stream may have added chords before it failed. Without this the second pass would put
    // the same items after them.
    chords.clear();
  }
  auto doc = yaml::read_document(text);
  if (!doc.ok()) return qm::fail(yaml::format_error(doc.error()));
  FileReader reader;
  RawFile file;
  if (!reader.file(*doc, file)) return qm::fail(yaml::format_error(reader.error));
  // Runs only after the whole record has been read, so a failure in the second pass leaves the
  // sink empty.
  hand_over(file.chords, chords);
  return file;
}

// Collects the chords in a local list through an Appender and moves them into the record on
// success; on failure they go with the list.
qm::Result<RawFile, std::string> read_raw_file(std::string_view text) {
  std::vector<RawChord> chords;
  chords.reserve(expected_chords(text));
  Appender appender(chords);
  auto file = read_raw_file(text, appender);
  if (file.ok()) file->chords = std::move(chords);
  return file;
}

qm::Result<Pack, std::string> read_pack(std::string_view text) {
  {
    Value rest;
    std::vector<RawChord> chords;
    chords.reserve(expected_chords(text));
    Appender appender(chords);
    FileReader reader;
    Pack pack;
    if (stream_file(text, rest, appender) && reader.pack(rest, pack)) {
      // With nothing streamed, pack.chords may hold a list that the reader found in `rest`, which
      // an unconditional move would wipe out.
      if (!chords.empty()) pack.chords = std::move(chords);
      return pack;
    }
  }
  // Second pass over the complete tree. Chords from the failed attempt went out of scope with its
  // list, so there is no sink to clear here.
  auto doc = yaml::read_document(text);
  if (!doc.ok()) return qm::fail(yaml::format_error(doc.error()));
  FileReader reader;
  Pack pack;
  if (!reader.pack(*doc, pack)) return qm::fail(yaml::format_error(reader.error));
  return pack;
}

}  // namespace config
