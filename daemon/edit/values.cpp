/*
 * Parses the text before and after an edit and compares the two value trees, so that layout and
 * quoting play no part. The helpers first drop what the scope names, and what remains must match:
 * settings in any order, chords and variables position by position. changed_elsewhere stops at the
 * first difference and names it, and refuse_changes_elsewhere turns that name into the error. The
 * helpers hand out pointers and views into the parsed documents, which must therefore outlive
 * them.
 */
#include "daemon/edit/values.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>

#include "core/yaml/read.h"

namespace edit {
namespace {

using Kind = yaml::Value::Kind;

// The first matching key wins. A value that is no mapping gives null, just as a missing key does,
// so callers need a single test.
const yaml::Value* entry(const yaml::Value& map, std::string_view key) {
  if (map.kind != Kind::Mapping) return nullptr;
  for (const auto& [k, v] : map.entries) {
    if (k.kind == Kind::Text && k.text == key) return &v;
  }
  return nullptr;
}

// An item without a scalar `keys` entry gives an empty view. Such an item stays outside the scope
// unless the scope itself lists an empty key, and is then compared like any other chord.
std::string_view item_keys(const yaml::Value& item) {
  const yaml::Value* keys = entry(item, "keys");
  return keys && keys->is_scalar() ? std::string_view(keys->text) : std::string_view();
}

// The elements of a list (or the entries of a mapping) outside the scope, in order.
std::vector<const yaml::Value*> chords_outside(const yaml::Value* chords, const EditScope& scope) {
  std::vector<const yaml::Value*> out;
  if (!chords || chords->kind != Kind::Sequence) return out;
  // An import names thousands of keys.
  std::unordered_set<std::string_view> in_scope(scope.chord_keys.begin(), scope.chord_keys.end());
  for (const yaml::Value& item : chords->items) {
    // A rename from ab to xy lists both keys: [ab, cd] before and [xy, cd] after each leave [cd],
    // so the renamed item does not shift the comparison.
    if (!in_scope.contains(item_keys(item))) out.push_back(&item);
  }
  return out;
}

// With no variable in the scope every entry is kept. The pointers keep the order of the file,
// which the comparison by position relies on.
std::vector<const std::pair<yaml::Value, yaml::Value>*> vars_outside(const yaml::Value* vars, const EditScope& scope) {
  std::vector<const std::pair<yaml::Value, yaml::Value>*> out;
  if (!vars || vars->kind != Kind::Mapping) return out;
  for (const auto& e : vars->entries) {
    if (!(scope.var && e.first.is_scalar() && e.first.text == *scope.var)) out.push_back(&e);
  }
  return out;
}

}  // namespace

qm::Result<yaml::Value, yaml::Error> read_as_loaded(std::string_view text, std::size_t* skipped) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  std::size_t off = 0;
  // Counts at most two marks of three bytes each, so `off` ends as 0, 3 or 6. It only feeds
  // `skipped`, with which a caller turns positions in the parsed text back into offsets in `text`.
  for (int i = 0; i < 2 && text.substr(off).starts_with(bom); ++i) off += bom.size();
  if (skipped) *skipped = off;
  // The reader itself takes off the second mark, so it is handed the text after the first.
  return yaml::read_document(text.substr(text.starts_with(bom) ? bom.size() : 0));
}

bool same_value(const yaml::Value& a, const yaml::Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Null: return true;
    case Kind::Bool: return a.boolean == b.boolean;
    // The sign is stored apart from the magnitude, so both must agree: 5 and -5 share the
    // magnitude 5.
    case Kind::Int: return a.negative == b.negative && a.magnitude == b.magnitude;
    // Floats are compared by their stored text, not as numbers, so no rounding can make two of
    // them equal.
    case Kind::Float: return a.text == b.text;
    case Kind::Text: return a.text == b.text;
    case Kind::Tagged:
    case Kind::Sequence:
      if (a.kind == Kind::Tagged && a.text != b.text) return false;
      // Passing both end iterators makes a different length count as a difference, without reading
      // past the shorter list.
      return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), same_value);
    case Kind::Mapping:
      // Entries are compared in order: {a: 1, b: 2} and {b: 2, a: 1} are different values here.
      return std::equal(a.entries.begin(), a.entries.end(), b.entries.begin(), b.entries.end(),
                        [](const auto& x, const auto& y) { return same_value(x.first, y.first) && same_value(x.second, y.second); });
  }
  return false;
}

bool same_document(std::string_view a, std::string_view b) {
  auto x = read_as_loaded(a);
  auto y = read_as_loaded(b);
  return x && y && same_value(*x, *y);
}

// None also comes back when either text does not parse or has no mapping at its top level, so it
// means that no difference was found, not that both documents are equal.
std::optional<std::string> changed_elsewhere(std::string_view before, std::string_view after, const EditScope& scope) {
  auto old_doc = read_as_loaded(before);
  auto new_doc = read_as_loaded(after);
  if (!old_doc || !new_doc || old_doc->kind != Kind::Mapping || new_doc->kind != Kind::Mapping) return std::nullopt;

  // Every other top-level entry (a setting, an include list) reads the same, and none is new.
  auto settings = [](const yaml::Value& doc) {
    std::vector<const std::pair<yaml::Value, yaml::Value>*> out;
    for (const auto& e : doc.entries) {
      if (!(e.first.kind == Kind::Text && (e.first.text == "chords" || e.first.text == "vars"))) out.push_back(&e);
    }
    return out;
  };
  auto old_settings = settings(*old_doc);
  auto new_settings = settings(*new_doc);
  auto found_in = [](const auto* e, const auto& list) {
    return std::any_of(list.begin(), list.end(), [&](const auto* f) { return same_value(e->first, f->first) && same_value(e->second, f->second); });
  };
  // This pass finds settings that were removed or given another value; the next one finds those
  // that were added. Position is ignored, so a setting may move within the file.
  for (const auto* e : old_settings) {
    if (!found_in(e, new_settings)) return fmt::format("setting '{}'", e->first.text);
  }
  for (const auto* e : new_settings) {
    if (!found_in(e, old_settings)) return fmt::format("setting '{}'", e->first.text);
  }
  auto old_chords = chords_outside(entry(*old_doc, "chords"), scope);
  auto new_chords = chords_outside(entry(*new_doc, "chords"), scope);
  // Running to the longer length catches a chord lost or added at the end. For [ab, cd] before and
  // [ab] after, i = 1 has no new partner and cd is named; a pure swap of two chords is reported as
  // well.
  for (std::size_t i = 0; i < std::max(old_chords.size(), new_chords.size()); ++i) {
    if (i < old_chords.size() && i < new_chords.size() && same_value(*old_chords[i], *new_chords[i])) continue;
    return fmt::format("chord '{}'", item_keys(i < old_chords.size() ? *old_chords[i] : *new_chords[i]));
  }
  // The chords in the scope were left out above, so the entries that an edit must keep inside its
  // own chord are checked here. Only the first key is looked up, in both documents.
  if (!scope.own_changes.empty() && !scope.chord_keys.empty()) {
    auto own = [&](const yaml::Value& doc) -> const yaml::Value* {
      const yaml::Value* chords = entry(doc, "chords");
      if (!chords || chords->kind != Kind::Sequence) return nullptr;
      for (const yaml::Value& item : chords->items) {
        if (item_keys(item) == scope.chord_keys.front()) return &item;
      }
      return nullptr;
    };
    auto kept = [&](const yaml::Value* item) {
      std::vector<const std::pair<yaml::Value, yaml::Value>*> out;
      if (!item || item->kind != Kind::Mapping) return out;
      for (const auto& e : item->entries) {
        if (!(e.first.is_scalar() && std::find(scope.own_changes.begin(), scope.own_changes.end(), e.first.text) !=
                                         scope.own_changes.end()))
          out.push_back(&e);
      }
      return out;
    };
    auto was = kept(own(*old_doc));
    auto now = kept(own(*new_doc));
    // Equal counts plus a partner for each old entry, in any order, so the edit may write the kept
    // entries in another sequence.
    bool same_entries = was.size() == now.size() && std::all_of(was.begin(), was.end(), [&](const auto* e) {
      return std::any_of(now.begin(), now.end(), [&](const auto* f) { return same_value(e->first, f->first) && same_value(e->second, f->second); });
    });
    // A chord that is new has no old item and passes. One that has vanished from the new text
    // leaves `now` empty and is reported if it had entries to keep.
    if (own(*old_doc) && !same_entries) return fmt::format("the other entries of chord '{}'", scope.chord_keys.front());
  }
  auto old_vars = vars_outside(entry(*old_doc, "vars"), scope);
  auto new_vars = vars_outside(entry(*new_doc, "vars"), scope);
  // Variables are matched by position like the chords, name and value both, so reordering them
  // counts as a change.
  for (std::size_t i = 0; i < std::max(old_vars.size(), new_vars.size()); ++i) {
    if (i < old_vars.size() && i < new_vars.size() && same_value(old_vars[i]->first, new_vars[i]->first) &&
        same_value(old_vars[i]->second, new_vars[i]->second))
      continue;
    return fmt::format("var '{}'", (i < old_vars.size() ? old_vars[i] : new_vars[i])->first.text);
  }
  return std::nullopt;
}

// Compares texts only and writes nothing, so it has to run before the new text is committed.
qm::Status refuse_changes_elsewhere(std::string_view before, std::string_view after, const EditScope& scope,
                                    std::string_view path) {
  if (auto what = changed_elsewhere(before, after, scope))
    return qm::fail(fmt::format("not changed: the edit would also change {} in {}; edit the file by hand", *what, path));
  return {};
}

}  // namespace edit
