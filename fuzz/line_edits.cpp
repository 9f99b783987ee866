// The line edits on any configuration text: `set`, `rm`, `rename`, `var set`, `var rm` and a chord
// saved from the keyboard. The first input byte picks the edit and its new body, the first line is
// the keys (for rename "OLD NEW") or the variable's name, the rest is the file. When the text loads
// before and after the edit (a commit keeps nothing else) and the commands' last check lets it
// through, every chord item and variable the edit is not about must read exactly as before, and so
// must every setting; a `set` keeps the edited item's entries other than its body, and a rename
// everything but the keys. The comparison here is written apart from the program's own check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/utf8.h"
#include "core/yaml/read.h"
#include "daemon/cli/line_edits.h"
#include "daemon/edit/values.h"
#include "daemon/save/saved_chord.h"
#include "daemon/config/config_file.h"

namespace {

using Kind = yaml::Value::Kind;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Kind and value, recursively; positions and styles do not count. Written here apart from the
// program's own comparison, so that the two check each other.
bool same(const yaml::Value& a, const yaml::Value& b) {
  if (a.kind != b.kind || a.items.size() != b.items.size() || a.entries.size() != b.entries.size()) return false;
  if (a.kind == Kind::Text || a.kind == Kind::Float || a.kind == Kind::Tagged) {
    if (a.text != b.text) return false;
  }
  if (a.boolean != b.boolean || a.negative != b.negative || a.magnitude != b.magnitude) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!same(a.items[i], b.items[i])) return false;
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    if (!same(a.entries[i].first, b.entries[i].first) || !same(a.entries[i].second, b.entries[i].second)) return false;
  }
  return true;
}

const yaml::Value* get(const yaml::Value& map, std::string_view key) {
  if (map.kind != Kind::Mapping) return nullptr;
  for (const auto& [k, v] : map.entries) {
    if (k.kind == Kind::Text && k.text == key) return &v;
  }
  return nullptr;
}

std::string keys_of(const yaml::Value& item) {
  const yaml::Value* keys = get(item, "keys");
  return keys && keys->kind == Kind::Text ? keys->text : std::string("\x01none");
}

struct Parts {
  std::vector<const yaml::Value*> chords;                              // outside the edit
  std::vector<const std::pair<yaml::Value, yaml::Value>*> vars;        // outside the edit
  std::vector<const std::pair<yaml::Value, yaml::Value>*> settings;    // every other top-level entry
  const yaml::Value* edited = nullptr;                                 // the chord the edit is about
};

Parts parts(const yaml::Value& doc, const std::vector<std::string>& keys, const std::optional<std::string>& var) {
  Parts out;
  for (const auto& entry : doc.entries) {
    const std::string& key = entry.first.text;
    if (key == "chords" && entry.second.kind == Kind::Sequence) {
      for (const yaml::Value& item : entry.second.items) {
        bool about = false;
        for (const std::string& k : keys) about = about || keys_of(item) == k;
        if (!about) out.chords.push_back(&item);
        else if (!out.edited) out.edited = &item;
      }
    } else if (key == "vars" && entry.second.kind == Kind::Mapping) {
      for (const auto& v : entry.second.entries) {
        if (!(var && v.first.text == *var)) out.vars.push_back(&v);
      }
    } else if (key != "chords" && key != "vars") {
      out.settings.push_back(&entry);
    }
  }
  return out;
}

bool is_body(std::string_view key) {
  for (std::string_view body : {"text", "md", "table", "file", "run", "image", "action", "diagram"}) {
    if (key == body) return true;
  }
  return false;
}

// The entries of an item except those `skip` names, by key.
std::vector<const std::pair<yaml::Value, yaml::Value>*> entries_but(const yaml::Value& item, bool (*skip)(std::string_view)) {
  std::vector<const std::pair<yaml::Value, yaml::Value>*> out;
  for (const auto& e : item.entries) {
    if (!skip(e.first.text)) out.push_back(&e);
  }
  return out;
}

bool same_entries(const std::vector<const std::pair<yaml::Value, yaml::Value>*>& a,
                  const std::vector<const std::pair<yaml::Value, yaml::Value>*>& b, bool any_order) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    bool found = false;
    for (std::size_t j = any_order ? 0 : i; j < (any_order ? b.size() : i + 1) && !found; ++j)
      found = same(a[i]->first, b[j]->first) && same(a[i]->second, b[j]->second);
    if (!found) return false;
  }
  return true;
}

const char* const BODIES[] = {"x", "a\nb", "keys: zz", "- keys: a", "${me}", "|", "", "\"q\" \\ #c", "{enter}", "tab\there"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  int op = static_cast<unsigned char>(input[0]) % 6;
  std::string body = BODIES[(static_cast<unsigned char>(input[0]) / 6) % std::size(BODIES)];
  input.remove_prefix(1);
  std::size_t cut = input.find('\n');
  if (cut == std::string_view::npos) return 0;
  std::string name(input.substr(0, cut));
  // Keys and names come from the command line and the keyboard as text.
  if (!utf8::is_valid(name)) return 0;
  std::string text(input.substr(cut + 1));
  // Files named inside would be read from wherever the run stands.
  if (text.find("include") != std::string::npos || text.find("import") != std::string::npos) return 0;
  if (!state::parse_config_text(text)) return 0;

  std::vector<std::string> keys{name};
  std::optional<std::string> var;
  std::optional<std::string> after;
  switch (op) {
    case 0:
      if (auto r = cli::rm_text(text, name, "2026-01-02", "f.yml")) after = *r;
      break;
    case 1: {
      std::size_t space = name.find(' ');
      if (space == std::string::npos) return 0;
      keys = {name.substr(0, space), name.substr(space + 1)};
      if (auto r = cli::rename_text(text, keys[0], keys[1])) after = *r;
      break;
    }
    case 2:
      after = cli::set_text(text, {name, body.size() % 2 ? "text" : "md", body, {}});
      break;
    case 3:
      keys.clear();
      var = name;
      if (auto r = cli::var_set_text(text, name, body)) after = *r;
      break;
    case 4:
      keys.clear();
      var = name;
      if (auto r = cli::var_rm_text(text, name, "2026-01-02", "f.yml")) after = *r;
      break;
    case 5:
      if (auto r = save::with_saved_chord(text, name, body)) after = *r;
      break;
  }
  if (!after) return 0;
  // The commands refuse an edit whose text would read differently anywhere else; QM_FUZZ_RAW=1
  // looks at the texts before that check, to find where the edits themselves go wrong.
  static const bool raw = std::getenv("QM_FUZZ_RAW") != nullptr;
  edit::EditScope scope{keys, var, {}};
  if (op == 2) scope.own_changes = {"keys", "text", "md", "table", "file", "run", "image", "action", "diagram"};
  if (!raw && !edit::refuse_changes_elsewhere(text, *after, scope, "f.yml")) return 0;
  if (!state::parse_config_text(*after)) return 0;

  if (std::getenv("QM_FUZZ_SHOW")) std::fprintf(stderr, "before:\n%s\n-- after:\n%s\n--\n", text.c_str(), after->c_str());
  // A blank text loads as an empty configuration, which the reader has no document for.
  // The loader takes a byte-order mark off before the reader sees the text.
  auto read = [](std::string_view t) -> qm::Result<yaml::Value, yaml::Error> {
    if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
    if (utf8::trim(t).empty()) return yaml::Value{};
    return yaml::read_document(t);
  };
  auto old_doc = read(text);
  auto new_doc = read(*after);
  check(old_doc && new_doc);
  Parts was = parts(*old_doc, keys, var);
  Parts now = parts(*new_doc, keys, var);
  check(was.chords.size() == now.chords.size());
  for (std::size_t i = 0; i < was.chords.size(); ++i) check(same(*was.chords[i], *now.chords[i]));
  check(same_entries(was.vars, now.vars, false));
  check(same_entries(was.settings, now.settings, true));
  if (was.edited && now.edited && op == 2) {
    check(same_entries(entries_but(*was.edited, [](std::string_view k) { return k == "keys" || is_body(k); }),
                       entries_but(*now.edited, [](std::string_view k) { return k == "keys" || is_body(k); }), true));
  }
  if (was.edited && now.edited && op == 1) {
    check(same_entries(entries_but(*was.edited, [](std::string_view k) { return k == "keys"; }),
                       entries_but(*now.edited, [](std::string_view k) { return k == "keys"; }), false));
  }
  return 0;
}
