#include "daemon/agent/insert.h"

#include <cstdint>
#include <fmt/format.h>

#include "core/json/write.h"
#include "core/text/lines.h"
#include "core/text/utf8.h"
#include "daemon/edit/ending.h"
#include "daemon/edit/scalar.h"
#include "daemon/edit/structure.h"

namespace agent {
namespace {

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.find_last_not_of(" \t\r\n");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The lines of `text`, each with its own line feed (the last one may have none).
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0, pos = 0;
  std::string_view line;
  while (lines::next(text, pos, line)) {
    out.push_back(text.substr(start, pos - start));
    start = pos;
  }
  return out;
}

// The words the YAML 1.2 core schema reads as something other than a text.
bool is_core_schema_word(std::string_view text) {
  static constexpr std::string_view WORDS[] = {"null", "Null", "NULL", "~", "true", "True", "TRUE",
                                               "false", "False", "FALSE", ".inf", ".Inf", ".INF",
                                               "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF",
                                               ".nan", ".NaN", ".NAN"};
  for (std::string_view word : WORDS) {
    if (text == word) return true;
  }
  return false;
}

// Conservatively number-like: a sign, a dot or a digit first and then only characters a number
// could hold (digits, dots, signs, exponents, the 0x and 0o prefixes and hex digits).
bool could_be_number(std::string_view text) {
  char first = text.front();
  if (!(first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9'))) return false;
  return text.find_first_not_of("0123456789+-.eExXoOabcdefABCDEF") == std::string_view::npos;
}

}  // namespace

std::string quote(std::string_view text) { return edit::quote_value(text); }

bool is_plain_scalar(std::string_view text) {
  if (text.empty() || is_core_schema_word(text) || could_be_number(text)) return false;
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(text.front()) != std::string_view::npos) return false;
  if (text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
  if (!utf8::is_valid(text)) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = utf8::next(text, pos);
    if (cp < 0x20 || cp == 0xfeff || edit::needs_unicode_escape(cp)) return false;
  }
  // Flow indicators end a plain scalar inside `[...]` and `{...}`; comments and mappings end it anywhere.
  if (text.find_first_of(",[]{}") != std::string_view::npos) return false;
  return text.find(": ") == std::string_view::npos && text.find(" #") == std::string_view::npos;
}

std::string scalar(std::string_view text) { return is_plain_scalar(text) ? std::string(text) : quote(text); }

std::string render_chord(std::string_view indent, const NewChord& chord) {
  std::string out = fmt::format("{}- keys: {}\n", indent, scalar(chord.keys));
  if (!chord.apps.empty()) {
    std::string apps;
    for (const std::string& app : chord.apps) {
      if (!apps.empty()) apps += ", ";
      apps += quote(app);
    }
    out += fmt::format("{}  apps: [{}]\n", indent, apps);
  }
  out += fmt::format("{}  {}: {}\n", indent, chord.kind, quote(chord.body));
  return out;
}

std::string insert_chords(std::string_view text, std::span<const NewChord> chords) {
  // A byte-order mark some editors write would hide the chords line; it stays in front.
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (text.starts_with(bom)) return std::string(bom) + insert_chords(text.substr(bom.size()), chords);
  // A value that ends the file without a line feed would gain one from the lines added after it.
  if (!text.empty() && text.back() != '\n') return insert_chords(edit::with_final_line_feed(text), chords);
  auto items = [&](std::string_view indent) {
    std::string out;
    for (const NewChord& chord : chords) out += render_chord(indent, chord);
    return out;
  };
  std::vector<std::string_view> lines = split_lines(text);
  // A "chords:" line inside a text (a quoted scalar over several lines) is not the list.
  edit::Structure structure = edit::read_structure(text);
  std::size_t chords_line = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim_end(lines[i]) == "chords:" && structure.may_be_top_key(i, "chords")) {
      chords_line = i;
      break;
    }
  }
  std::string out;
  if (chords_line == lines.size()) {
    out = std::string(text);
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out + "chords:\n" + items("  ");
  }

  std::size_t block_end = chords_line + 1;
  std::size_t insert_at = chords_line + 1;
  std::string indent;
  bool indent_found = false;
  // The reader knows where the next top-level key stands (`-x:` starts with a dash, yet is one).
  const std::size_t last_line = structure.next_top_key(chords_line, lines.size());
  for (; block_end < last_line; ++block_end) {
    std::string_view line = lines[block_end];
    if (is_blank(line)) continue;
    char first = line.front();
    // Where the reader knows the lines, the block runs to the next top-level key: a quoted text
    // may go on at column 0.
    if (!structure.known && first != ' ' && first != '\t' && first != '#' && first != '-') break;
    if (edit::ends_document(lines, block_end)) break;
    insert_at = block_end + 1;
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) start = 0;
    bool item = structure.known ? structure.may_start_chord(block_end) : line.substr(start).starts_with("- ");
    if (!indent_found && item) {
      indent = std::string(line.substr(0, start));
      indent_found = true;
    }
  }
  if (!indent_found) indent = "  ";
  // Blank lines that end a `|+` value stay with it: the items go after them.
  auto offset = [&](std::size_t line) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < line; ++i) at += lines[i].size();
    return at;
  };
  if (block_end > insert_at && edit::blank_lines_hold_value(text, offset(insert_at), offset(block_end)))
    insert_at = block_end;

  for (std::size_t i = 0; i < insert_at; ++i) out += lines[i];
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += items(indent);
  for (std::size_t i = insert_at; i < lines.size(); ++i) out += lines[i];
  return out;
}

std::string insert_chord(std::string_view text, const NewChord& chord) { return insert_chords(text, {&chord, 1}); }

}  // namespace agent
