#include "daemon/save/saved_chord.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/text/utf8.h"
#include "daemon/edit/chord_block.h"
#include "daemon/edit/ending.h"
#include "daemon/edit/lines.h"
#include "daemon/edit/structure.h"
#include "daemon/save/chord_line.h"

namespace save {

namespace {

// The `chords:` line split into its value and the comment after it (from its " #" on, with the
// blanks before it); quotes and brackets are respected, so a "#" inside a string stays in it.
struct ChordsLine {
  std::string_view value;
  std::string_view comment;
};

std::optional<ChordsLine> chords_line(std::string_view line) {
  constexpr std::string_view HEAD = "chords:";
  if (!line.starts_with(HEAD)) return std::nullopt;
  std::string_view rest = line.substr(HEAD.size());
  if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') return std::nullopt;
  char quote = 0;
  std::size_t cut = rest.size();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (quote) {
      if (c == '\\' && quote == '"') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#' && (i == 0 || rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
      cut = i;
      break;
    }
  }
  std::string_view value = utf8::trim(rest.substr(0, cut));
  std::size_t comment_from = cut;
  while (comment_from > 0 && (rest[comment_from - 1] == ' ' || rest[comment_from - 1] == '\t')) --comment_from;
  return ChordsLine{value, cut < rest.size() ? rest.substr(comment_from) : std::string_view()};
}

// The top-level elements of a one-line flow list "[a, {b, c}, 'd, e']", trimmed; none when the
// brackets or quotes do not balance on the line.
std::optional<std::vector<std::string>> flow_elements(std::string_view list) {
  if (list.size() < 2 || list.front() != '[' || list.back() != ']') return std::nullopt;
  std::string_view inner = list.substr(1, list.size() - 2);
  std::vector<std::string> elements;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    char c = i < inner.size() ? inner[i] : ',';
    if (quote) {
      if (i == inner.size()) return std::nullopt;
      if (c == '\\' && quote == '"') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '[' || c == '{') ++depth;
    else if (c == ']' || c == '}') {
      if (--depth < 0) return std::nullopt;
    } else if (c == ',' && depth == 0) {
      std::string_view element = utf8::trim(inner.substr(start, i - start));
      if (!element.empty()) elements.emplace_back(element);
      else if (i < inner.size()) return std::nullopt;  // "[a,,b]"
      start = i + 1;
    }
  }
  if (depth != 0) return std::nullopt;
  return elements;
}

// The item's two lines as one flow mapping: "{keys: K, text: "…"}".
std::string flow_item(std::string_view keys, std::string_view body) {
  std::vector<std::string> lines = edit::owned_lines(chord_line_value("", keys, body));
  std::string key_part = lines[0].substr(2);    // after "- "
  std::string text_part = lines[1].substr(2);   // after the two blanks
  return "{" + key_part + ", " + text_part + "}";
}

void insert_item(std::vector<std::string>& lines, std::size_t at, std::string_view indent, std::string_view keys,
                 std::string_view body) {
  std::vector<std::string> item = edit::owned_lines(chord_line_value(indent, keys, body));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), item.begin(), item.end());
}

// Bytes from the start of the joined lines to the start of line `index`.
std::size_t offset_of_line(const std::vector<std::string>& lines, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && i < lines.size(); ++i) at += lines[i].size() + 1;
  return at;
}

bool starts_block_line(std::string_view line) {
  return line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '#' || line[0] == '-';
}

}  // namespace

qm::Result<std::string> with_saved_chord(std::string_view text, std::string_view keys, std::string_view body) {
  if (auto problem = unsavable_text(body)) return qm::fail(*problem);
  // A value that ends the file without a line feed would gain one from the lines added after it.
  std::string base = edit::with_final_line_feed(text);
  std::vector<std::string> lines = edit::owned_lines(base);
  edit::Structure structure = edit::read_structure(base);
  std::size_t c = 0;
  std::optional<ChordsLine> head;
  for (; c < lines.size(); ++c) {
    // A "chords:" line inside a text (a quoted scalar over several lines) is not the list.
    if ((head = chords_line(lines[c])) && structure.may_be_top_key(c, "chords")) break;
    head.reset();
  }
  if (!head) {
    lines.emplace_back("chords:");
    insert_item(lines, lines.size(), "  ", keys, body);
    return edit::join_lines(lines, true);
  }

  if (!head->value.empty()) {
    auto elements = flow_elements(head->value);
    if (!elements) return qm::fail("the chords: list is not written one item a line; add the chord by hand");
    std::string comment(head->comment);
    if (elements->empty()) {
      // `chords: []` becomes a block list, so the item can stand on its own lines.
      lines[c] = "chords:" + comment;
      insert_item(lines, c + 1, "  ", keys, body);
      return edit::join_lines(lines, true);
    }
    bool replaced = false;
    for (std::string& element : *elements) {
      auto item = edit::item_keys("- " + element);
      if (item && item->flow && item->keys == keys) {
        element = flow_item(keys, body);
        replaced = true;
        break;
      }
    }
    if (!replaced) elements->push_back(flow_item(keys, body));
    std::string joined;
    for (const std::string& element : *elements) joined += (joined.empty() ? "" : ", ") + element;
    lines[c] = "chords: [" + joined + "]" + comment;
    return edit::join_lines(lines, true);
  }

  std::size_t e = c + 1;
  // Where the reader knows the lines, the block runs to the next top-level key (`-x:` starts with a
  // dash, yet is one; a quoted text may go on at column 0).
  if (structure.known) {
    e = structure.next_top_key(c, lines.size());
    for (std::size_t i = c + 1; i < e; ++i) {
      if (edit::ends_document(lines, i)) e = i;
    }
  } else {
    while (e < lines.size() && starts_block_line(lines[e])) ++e;
  }
  std::string indent = "  ";
  for (std::size_t i = c + 1; i < e; ++i) {
    std::string_view trimmed = utf8::trim_start(lines[i]);
    if (structure.known ? structure.may_start_chord(i) : trimmed.starts_with("- ")) {
      indent = lines[i].substr(0, lines[i].size() - trimmed.size());
      break;
    }
  }
  auto found = edit::find_chord_block(lines, keys, structure);
  if (found && found->first > c && found->first < e) {
    std::size_t first = found->first, end = std::min(found->end, e);
    std::string item_indent = lines[first].substr(0, edit::indentation(lines[first]));
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(end));
    insert_item(lines, first, item_indent, keys, body);
    return edit::join_lines(lines, true);
  }
  std::size_t last = e;
  while (last > c + 1 && edit::is_blank(lines[last - 1])) --last;
  // Blank lines that end a `|+` value stay with it: the item goes after them.
  std::string joined = edit::join_lines(lines, true);
  if (edit::blank_lines_hold_value(joined, offset_of_line(lines, last), offset_of_line(lines, e))) last = e;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(last), lines.begin() + static_cast<std::ptrdiff_t>(e));
  insert_item(lines, last, indent, keys, body);
  return edit::join_lines(lines, true);
}

}  // namespace save
