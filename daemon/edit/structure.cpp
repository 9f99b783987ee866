#include "daemon/edit/structure.h"

#include <algorithm>
#include <optional>

#include "daemon/edit/values.h"

namespace edit {
namespace {

// Byte offsets where the reader's lines begin: it ends a line at CR LF, CR, LF and at the
// characters U+0085, U+2028 and U+2029, where the editor's lines end at LF only.
std::vector<std::size_t> reader_line_starts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t width = 0;
    if (c == '\r') width = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    else if (c == '\n') width = 1;
    else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) width = 2;
    else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
             (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
      width = 3;
    if (width == 0) continue;
    i += width - 1;
    starts.push_back(i + 1);
  }
  return starts;
}

std::vector<std::size_t> editor_line_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return starts;
}

const yaml::Value* top_level(const yaml::Value& doc, std::string_view key) {
  if (doc.kind != yaml::Value::Kind::Mapping) return nullptr;
  for (const auto& [k, v] : doc.entries) {
    if (k.kind == yaml::Value::Kind::Text && k.text == key) return &v;
  }
  return nullptr;
}

}  // namespace

Structure read_structure(std::string_view text) {
  Structure out;
  std::size_t skipped = 0;
  auto doc = read_as_loaded(text, &skipped);
  if (!doc) return out;
  std::vector<std::size_t> reader = reader_line_starts(text.substr(skipped));
  std::vector<std::size_t> editor = editor_line_starts(text);
  // A node whose reader line begins where an editor line begins stands on that editor line; one
  // that starts after a lone CR or a Unicode line separator stands on no line of its own.
  auto editor_line = [&](const yaml::Mark& mark) -> std::optional<std::size_t> {
    if (mark.line == 0 || mark.line > reader.size()) return std::nullopt;
    std::size_t offset = reader[mark.line - 1] + (mark.line == 1 ? 0 : skipped);
    auto at = std::lower_bound(editor.begin(), editor.end(), offset);
    if (at == editor.end() || *at != offset) return std::nullopt;
    return static_cast<std::size_t>(at - editor.begin());
  };
  out.known = true;
  out.chord_items.assign(editor.size(), false);
  out.var_entries.assign(editor.size(), false);
  out.chord_fields.assign(editor.size(), false);
  if (doc->kind == yaml::Value::Kind::Mapping) {
    for (const auto& [key, value] : doc->entries) {
      // Every key counts for where values end; only a plain text key can be "chords" or "vars".
      if (auto line = editor_line(key.mark))
        out.top_keys.emplace_back(key.kind == yaml::Value::Kind::Text ? key.text : std::string(), *line);
    }
  }
  if (const yaml::Value* chords = top_level(*doc, "chords"); chords && chords->kind == yaml::Value::Kind::Sequence) {
    for (const yaml::Value& item : chords->items) {
      if (auto line = editor_line(item.mark)) out.chord_items[*line] = true;
      for (const auto& [key, value] : item.entries) {
        if (auto line = editor_line(key.mark)) out.chord_fields[*line] = true;
      }
    }
  }
  if (const yaml::Value* vars = top_level(*doc, "vars"); vars && vars->kind == yaml::Value::Kind::Mapping) {
    for (const auto& [key, value] : vars->entries) {
      if (auto line = editor_line(key.mark)) out.var_entries[*line] = true;
    }
  }
  return out;
}

namespace {

template <class Line>
bool ends_document_at(const std::vector<Line>& lines, std::size_t at) {
  std::string_view line = lines[at];
  if (!(line == "..." || line.starts_with("... ") || line.starts_with("...\t") || line.starts_with("...\r"))) return false;
  for (std::size_t i = at + 1; i < lines.size(); ++i) {
    std::string_view rest = lines[i];
    std::size_t first = rest.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && rest[first] != '#') return false;
  }
  return true;
}

}  // namespace

bool ends_document(const std::vector<std::string_view>& lines, std::size_t at) { return ends_document_at(lines, at); }
bool ends_document(const std::vector<std::string>& lines, std::size_t at) { return ends_document_at(lines, at); }

}  // namespace edit
