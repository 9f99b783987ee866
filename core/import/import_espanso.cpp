// Espanso match files: each match that is plain text with clipboard or date variables becomes a
// text chord; `{{name}}` placeholders become `${name}`. Other kinds are skipped with a note.
#include <fmt/format.h>

#include <algorithm>

#include "core/import/import_item.h"
#include "core/text/utf8.h"
#include "core/yaml/read.h"
#include "core/yaml/typed.h"

namespace import_ {

namespace {

struct EspVar {
  std::string name;
  std::string type;
  std::optional<yaml::Value> params;  // a mapping when given
};

struct EspMatch {
  std::optional<std::string> trigger;
  std::vector<std::string> triggers;
  std::optional<std::string> replace;
  std::optional<std::string> regex;
  std::optional<std::string> form;
  std::vector<EspVar> vars;
};

struct EspFile {
  std::vector<EspMatch> matches;
};

template <class T>
using Read = qm::Result<T, yaml::Error>;

bool is_empty_plain(const yaml::Value& v) { return v.kind == yaml::Value::Kind::Null && v.empty_plain; }

// A failure, or none.
using Failure = std::optional<yaml::Error>;

// Calls `field(key, value, place)` for each entry of a record's mapping that names one of the
// record's `fields`, refusing non-scalar and repeated keys; other keys are passed over.
template <class F>
Failure for_each_field(const yaml::Value& node, std::string_view record, const std::string& place,
                       std::initializer_list<std::string_view> fields, F&& field) {
  const yaml::Value& map = yaml::untag(node);
  if (is_empty_plain(map)) return {};
  if (map.kind != yaml::Value::Kind::Mapping) return yaml::invalid_type(map, record, place);
  std::vector<std::string_view> seen;
  for (const auto& [key, value] : map.entries) {
    if (!yaml::untag(key).is_scalar()) return yaml::invalid_type(yaml::untag(key), "field identifier", place);
    const std::string& name = yaml::scalar_text(key);
    auto known = std::find(fields.begin(), fields.end(), name);
    if (known == fields.end()) continue;
    if (std::find(seen.begin(), seen.end(), *known) != seen.end())
      return yaml::error_at(key, fmt::format("duplicate field `{}`", name), place);
    seen.push_back(*known);
    if (Failure f = field(*known, value, yaml::field_place(place, name))) return f;
  }
  return {};
}

Read<std::optional<std::string>> read_optional_text(const yaml::Value& v, const std::string& place) {
  const yaml::Value& u = yaml::untag(v);
  if (u.kind == yaml::Value::Kind::Null) return std::optional<std::string>();
  if (!u.is_scalar()) return qm::fail(yaml::invalid_type(u, "a string", place));
  return std::optional<std::string>(u.text);
}

Read<std::string> read_text(const yaml::Value& v, const std::string& place) {
  const yaml::Value& u = yaml::untag(v);
  if (!u.is_scalar()) return qm::fail(yaml::invalid_type(u, "a string", place));
  return u.text;
}

// A list field: an empty value is an empty list; anything but a sequence is refused.
template <class T, class F>
Failure read_list(const yaml::Value& v, const std::string& place, F&& element, std::vector<T>& out) {
  const yaml::Value& u = yaml::untag(v);
  if (is_empty_plain(u)) return {};
  if (u.kind != yaml::Value::Kind::Sequence) return yaml::invalid_type(u, "a sequence", place);
  for (std::size_t i = 0; i < u.items.size(); ++i) {
    auto item = element(u.items[i], yaml::index_place(place, i));
    if (!item) return std::move(item).error();
    out.push_back(std::move(*item));
  }
  return {};
}

Read<EspVar> read_var(const yaml::Value& node, const std::string& place) {
  EspVar var;
  bool has_name = false, has_type = false;
  auto field = [&](std::string_view key, const yaml::Value& v, const std::string& at) -> Failure {
    if (key == "params") {
      const yaml::Value& u = yaml::untag(v);
      if (u.kind == yaml::Value::Kind::Null) return {};
      if (u.kind != yaml::Value::Kind::Mapping) return yaml::invalid_type(u, "a YAML mapping", at);
      var.params = u;
      return {};
    }
    auto text = read_text(v, at);
    if (!text) return std::move(text).error();
    (key == "name" ? var.name : var.type) = std::move(*text);
    (key == "name" ? has_name : has_type) = true;
    return {};
  };
  if (Failure f = for_each_field(node, "struct EspVar", place, {"name", "type", "params"}, field))
    return qm::fail(std::move(*f));
  for (auto [present, name] : {std::pair{has_name, "name"}, std::pair{has_type, "type"}})
    if (!present) return qm::fail(yaml::error_at(yaml::untag(node), fmt::format("missing field `{}`", name), place));
  return var;
}

Read<EspMatch> read_match(const yaml::Value& node, const std::string& place) {
  EspMatch m;
  auto field = [&](std::string_view key, const yaml::Value& v, const std::string& at) -> Failure {
    if (key == "triggers") return read_list(v, at, read_text, m.triggers);
    if (key == "vars") return read_list(v, at, read_var, m.vars);
    auto text = read_optional_text(v, at);
    if (!text) return std::move(text).error();
    if (key == "trigger") m.trigger = std::move(*text);
    else if (key == "replace") m.replace = std::move(*text);
    else if (key == "regex") m.regex = std::move(*text);
    else m.form = std::move(*text);
    return {};
  };
  if (Failure f = for_each_field(node, "struct EspMatch", place,
                                 {"trigger", "triggers", "replace", "regex", "form", "vars"}, field))
    return qm::fail(std::move(*f));
  return m;
}

Read<EspFile> read_file(const yaml::Value& doc) {
  EspFile file;
  auto field = [&](std::string_view, const yaml::Value& v, const std::string& at) -> Failure {
    return read_list(v, at, read_match, file.matches);
  };
  if (Failure f = for_each_field(doc, "struct EspFile", "", {"matches"}, field)) return qm::fail(std::move(*f));
  return file;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

// A date variable's strftime pattern: its `format` parameter when that is text.
std::string date_format(const EspVar& var) {
  if (var.params)
    for (const auto& [key, value] : var.params->entries) {
      const yaml::Value& k = yaml::untag(key);
      if (k.kind != yaml::Value::Kind::Text || k.text != "format") continue;
      const yaml::Value& v = yaml::untag(value);
      if (v.kind == yaml::Value::Kind::Text) return v.text;
      break;
    }
  return "%Y-%m-%d";
}

// The byte length of a White_Space character that ends just before `end`, or 0. Only whole
// characters are ever unlinked, so a live character's bytes stay adjacent.
std::size_t white_space_before(std::string_view text, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    std::size_t pos = end - len;
    char32_t cp = utf8::next(text, pos);
    if (pos == end && utf8::is_white_space(cp)) return len;
  }
  return 0;
}

// Every remaining "{{ x }}" becomes "${x}": again and again the first "{{" in the text with the
// first "}}" at or after it. The "{" of an inserted "${" may pair with the first character of x,
// so the text is a chain of live bytes that shrinks in place, and both searches go on from where
// the last one stopped: nothing before the inserted "{" can form "{{", and x holds no "}}".
void convert_placeholders(std::string& text) {
  if (text.find("{{") == std::string::npos) return;
  const std::size_t end = text.size();  // the chain's sentinel
  std::vector<std::size_t> next(end + 1), prev(end + 1);
  for (std::size_t i = 0; i <= end; ++i) {
    next[i] = i == end ? 0 : i + 1;
    prev[i] = i == 0 ? end : i - 1;
  }
  auto unlink = [&](std::size_t first, std::size_t last) {
    next[prev[first]] = next[last];
    prev[next[last]] = prev[first];
  };
  auto is_pair = [&](std::size_t i, char c) { return text[i] == c && next[i] != end && text[next[i]] == c; };

  std::size_t from = next[end], no_close_before = next[end];
  while (true) {
    std::size_t open = from;
    while (open != end && !is_pair(open, '{')) open = next[open];
    if (open == end) break;
    std::size_t close = std::max(open, no_close_before);
    while (close != end && !is_pair(close, '}')) close = next[close];
    if (close == end) break;

    text[open] = '$';
    std::size_t brace = next[open];
    for (std::size_t i = next[brace]; i != close;) {
      std::size_t after = i;
      if (!utf8::is_white_space(utf8::next(text, after))) break;
      unlink(i, after - 1);
      i = next[after - 1];
    }
    for (std::size_t j = prev[close]; j != brace;) {
      std::size_t len = white_space_before(text, j + 1);
      std::size_t first = j + 1 - len;
      bool whole = len > 0;
      for (std::size_t k = first; whole && k < j; ++k) whole = next[k] == k + 1;
      if (!whole) break;
      unlink(first, j);
      j = prev[first];
    }
    unlink(close, close);  // the second "}" closes "${x}"
    from = brace;
    no_close_before = prev[next[close]];
  }
  std::string out;
  for (std::size_t i = next[end]; i != end; i = next[i]) out += text[i];
  text = std::move(out);
}

void convert_match(const EspMatch& m, std::size_t i, ImportReading& out) {
  const std::string* trigger = m.trigger ? &*m.trigger : !m.triggers.empty() ? &m.triggers[0] : nullptr;
  std::string label = fmt::format("match {} ({})", i, trigger ? *trigger : "?");
  if (m.regex) return out.notes.push_back(fmt::format("{}: regex trigger (unsupported)", label));
  if (m.form) return out.notes.push_back(fmt::format("{}: form (unsupported)", label));
  if (!m.replace) return out.notes.push_back(fmt::format("{}: no `replace` (unsupported kind)", label));

  std::string text = replace_all(*m.replace, "${", "$${");
  for (const EspVar& var : m.vars) {
    std::string value;
    if (var.type == "clipboard") {
      value = "${clipboard}";
    } else if (var.type == "date") {
      value = fmt::format("${{date:{}}}", date_format(var));
    } else {
      return out.notes.push_back(
          fmt::format("{}: var type '{}' (unsupported; shell is off by default)", label, var.type));
    }
    text = replace_all(text, "{{" + var.name + "}}", value);
  }
  convert_placeholders(text);

  ImportItem item;
  item.text = std::move(text);
  if (trigger) item.keys = strip_leading_colons(*trigger);
  item.origin = std::move(label);
  out.items.push_back(std::move(item));
}

}  // namespace

ImportReading read_espanso(std::string_view text) {
  ImportReading out;
  auto doc = yaml::read_document(text);
  if (!doc) {
    out.notes.push_back(fmt::format("Espanso file: {}", yaml::format_error(doc.error())));
    return out;
  }
  auto file = read_file(*doc);
  if (!file) {
    out.notes.push_back(fmt::format("Espanso file: {}", yaml::format_error(file.error())));
    return out;
  }
  for (std::size_t i = 0; i < file->matches.size(); ++i) convert_match(file->matches[i], i + 1, out);
  return out;
}

}  // namespace import_
