#include "daemon/cli/line_edits.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <vector>

#include "core/text/lines.h"
#include "core/text/utf8.h"
#include "daemon/edit/chord_block.h"
#include "daemon/edit/ending.h"
#include "daemon/edit/flow_item.h"
#include "daemon/edit/lines.h"
#include "daemon/edit/scalar.h"
#include "daemon/edit/structure.h"
#include "daemon/edit/vars_block.h"

namespace cli {
namespace {

const std::vector<std::string> BODY_KEYS = {"text", "md", "table", "file", "run", "image", "action", "diagram"};

bool is_body_key(std::string_view key) { return std::find(BODY_KEYS.begin(), BODY_KEYS.end(), key) != BODY_KEYS.end(); }

std::string apps_value(const std::vector<std::string>& apps) {
  std::string out;
  for (const std::string& app : apps) out += (out.empty() ? "" : ", ") + edit::quote_value(app);
  return "[" + out + "]";
}

// The key of a line inside an item: the trimmed line up to the ":" that ends its key
// (edit::key_end), without leading "- ".
std::string_view line_key(std::string_view line) {
  std::string_view key = utf8::trim(line);
  key = key.substr(0, edit::key_end(key));
  while (key.starts_with("- ")) key.remove_prefix(2);
  return key;
}

// The lines of a block item with its body (and, when new apps are given, its apps) swapped for
// the new lines, placed where the old body stood; every other line of the item stays.
std::vector<std::string> swap_block_body(const std::vector<std::string>& item, const agent::NewChord& chord,
                                         const edit::Structure& structure, std::size_t first) {
  std::size_t body_indent = edit::indentation(item.front()) + 2;
  std::vector<std::string> kept{item.front()};
  std::optional<std::size_t> body_at;
  for (std::size_t i = 1; i < item.size();) {
    const std::string& line = item[i];
    std::string_view key = line_key(line);
    bool drop = edit::indentation(line) == body_indent && !utf8::trim(line).starts_with("#") &&
                structure.may_start_field(first + i) &&
                (is_body_key(key) || (key == "apps" && !chord.apps.empty()));
    if (!drop) {
      kept.push_back(line);
      ++i;
      continue;
    }
    if (!body_at && is_body_key(key)) body_at = kept.size();
    // the line's continuation: a block scalar or a list below it, or a quoted text going on at the
    // body's indentation or less, up to the next key the reader knows
    auto goes_on = [&](std::size_t at) {
      return structure.known && !structure.may_start_field(first + at) && !utf8::trim_start(item[at]).starts_with("#");
    };
    for (++i; i < item.size() && (edit::is_blank(item[i]) || edit::indentation(item[i]) > body_indent || goes_on(i)); ++i) {}
  }
  std::string pad(body_indent, ' ');
  std::vector<std::string> fresh;
  if (!chord.apps.empty()) fresh.push_back(fmt::format("{}apps: {}", pad, apps_value(chord.apps)));
  fresh.push_back(fmt::format("{}{}: {}", pad, chord.kind, edit::quote_value(chord.body)));
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(body_at.value_or(kept.size())), fresh.begin(), fresh.end());
  return kept;
}

// A one-line flow item becomes a block item rendered as `add` renders it, in the old item's
// indentation (also at column 0); every entry of the mapping other than its keys, its body and (with new apps) its apps
// follows as a block line written as it stood, so the chord fires where it did before. A comment
// after the mapping stays on the item's first line.
std::vector<std::string> flow_to_block(const std::string& line, const agent::NewChord& chord) {
  std::size_t indent = edit::indentation(line);
  std::vector<std::string> out = edit::owned_lines(agent::render_chord(line.substr(0, indent), chord));
  auto flow = edit::split_flow_item(line);
  if (!flow) return out;
  std::string comment(utf8::trim(std::string_view(flow->tail).substr(1)));
  if (!comment.empty()) out.front() += "  " + comment;
  std::string pad(indent + 2, ' ');
  for (const std::string& entry : flow->entries) {
    std::string key = edit::flow_entry_key(entry);
    std::string_view written = utf8::trim(entry);
    if (written.empty() || key == "keys" || is_body_key(key) || (key == "apps" && !chord.apps.empty())) continue;
    // In a flow mapping "?" always marks a key ("?a" is the key a); on a block line it would be
    // part of a plain key. An entry written without a value (`{..., flag}`) is a key with a null
    // value.
    if (written.starts_with("?")) written = utf8::trim_start(written.substr(1));
    out.push_back(pad + std::string(written) + (edit::key_end(written, true) == std::string::npos ? ":" : ""));
  }
  return out;
}

}  // namespace

std::string set_text(std::string_view text, const agent::NewChord& chord) {
  std::string base = edit::with_final_line_feed(text);
  std::vector<std::string> lines = edit::owned_lines(base);
  edit::Structure structure = edit::read_structure(base);
  std::optional<edit::ChordBlock> block = edit::find_chord_block(lines, chord.keys, structure);
  if (!block) return agent::insert_chord(base, chord);
  auto first = lines.begin() + static_cast<std::ptrdiff_t>(block->first);
  auto end = lines.begin() + static_cast<std::ptrdiff_t>(block->end);
  std::vector<std::string> item = block->flow ? flow_to_block(*first, chord)
                                                : swap_block_body({first, end}, chord, structure, block->first);
  std::vector<std::string> out(lines.begin(), first);
  out.insert(out.end(), item.begin(), item.end());
  out.insert(out.end(), end, lines.end());
  return edit::join_lines(out, true);
}

qm::Result<std::string> rm_text(std::string_view text, std::string_view keys, std::string_view date,
                                std::string_view path) {
  std::string base = edit::with_final_line_feed(text);
  std::vector<std::string_view> lines = lines::split(base);
  std::optional<edit::ChordBlock> block = edit::find_chord_block(lines, keys, edit::read_structure(base));
  if (!block) return qm::fail(fmt::format("chord '{}' is not written as a list item in {}", keys, path));

  std::size_t indent = edit::indentation(lines[block->first]);
  std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(block->first));
  out.push_back(fmt::format("{}# removed {} (quillmar rm {})", std::string(indent, ' '), date, keys));
  for (std::size_t i = block->first; i < block->end; ++i) {
    std::string_view line = lines[i];
    if (edit::is_blank(line)) {
      out.emplace_back(line);
      continue;
    }
    std::size_t n = std::min(edit::indentation(line), indent);
    out.push_back(fmt::format("{}# {}", line.substr(0, n), line.substr(n)));
  }
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(block->end), lines.end());
  return edit::join_lines(out, true);
}

namespace {

// Where the keys value stands on an item's first line: the flow mapping's own `keys` entry, or
// the first "keys:" of a block item's line. None when there is none.
std::optional<std::size_t> keys_value_at(std::string_view line) {
  if (auto flow = edit::split_flow_item(line)) {
    std::size_t at = flow->head.size();
    for (const std::string& entry : flow->entries) {
      if (edit::flow_entry_key(entry) == "keys" && edit::key_end(entry, true) != std::string::npos)
        return at + edit::key_end(entry, true) + 1;
      at += entry.size() + 1;
    }
  }
  std::size_t at = line.find("keys:");
  if (at == std::string_view::npos) return std::nullopt;
  return at + 5;
}

// The first line with the keys value swapped: the old value (quoted, or bare up to a blank, "#",
// "," or "}") goes, the blanks before it and everything after it stay. None when the line has no
// "keys:" or its quoted value does not close.
std::optional<std::string> with_new_keys(std::string_view line, std::string_view new_keys) {
  std::optional<std::size_t> at = keys_value_at(line);
  if (!at) return std::nullopt;
  std::string_view after = line.substr(0, *at);
  std::string_view rest = line.substr(*at);
  std::string_view value = utf8::trim_start(rest);
  std::string_view gap = rest.substr(0, rest.size() - value.size());
  std::size_t old_end;
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    std::size_t close = value.find(value.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    old_end = close + 1;
  } else {
    old_end = std::min(value.find_first_of(" #,}"), value.size());
  }
  return fmt::format("{}{}{}{}", after, gap, agent::scalar(new_keys), value.substr(old_end));
}

}  // namespace

qm::Result<std::string> rename_text(std::string_view text, std::string_view old_keys, std::string_view new_keys) {
  std::string base = edit::with_final_line_feed(text);
  std::vector<std::string> lines = edit::owned_lines(base);
  const std::string not_an_item = fmt::format("chord '{}' is not written as a list item", old_keys);
  std::optional<edit::ChordBlock> block = edit::find_chord_block(lines, old_keys, edit::read_structure(base));
  if (!block) return qm::fail(not_an_item);
  std::optional<std::string> first = with_new_keys(lines[block->first], new_keys);
  if (!first) return qm::fail(not_an_item);
  lines[block->first] = std::move(*first);
  return edit::join_lines(lines, true);
}

namespace {

// The indentation of the block's first entry (not blank, not a comment); 2 when it has none.
std::size_t entry_indentation(const std::vector<std::string>& lines, const edit::VarsBlock& block) {
  for (std::size_t i = block.start + 1; i < block.end; ++i) {
    if (!edit::is_blank(lines[i]) && !utf8::trim(lines[i]).starts_with("#")) return edit::indentation(lines[i]);
  }
  return 2;
}

// Bytes from the start of the text to the start of line `index`.
std::size_t offset_of_line(const std::vector<std::string>& lines, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && i < lines.size(); ++i) at += lines[i].size() + 1;
  return at;
}

}  // namespace

qm::Result<std::string> var_set_text(std::string_view text, std::string_view name, std::string_view value) {
  std::string base = edit::with_final_line_feed(text);
  std::string quoted = edit::quote_value(value);
  std::vector<std::string> lines = edit::owned_lines(base);
  edit::Structure structure = edit::read_structure(base);
  auto block = edit::find_vars_block(lines, structure);
  if (!block) return qm::fail(block.error());
  if (!*block) {
    return fmt::format("{}vars:\n  {}: {}\n", base, agent::scalar(name), quoted);
  }
  std::string line = fmt::format("{}{}: {}", std::string(entry_indentation(lines, **block), ' '), agent::scalar(name), quoted);
  if (auto at = edit::find_var_line(lines, **block, name, structure)) {
    lines[*at] = std::move(line);
    return edit::join_lines(lines, true);
  }
  std::size_t at = (*block)->end;
  // Blank lines that end a `|+` value stay with it: the new entry goes after them.
  std::size_t after_blanks = at;
  while (after_blanks < lines.size() && edit::is_blank(lines[after_blanks])) ++after_blanks;
  if (edit::blank_lines_hold_value(edit::join_lines(lines, true), offset_of_line(lines, at), offset_of_line(lines, after_blanks)))
    at = after_blanks;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  return edit::join_lines(lines, true);
}

qm::Result<std::string> var_rm_text(std::string_view text, std::string_view name, std::string_view date,
                                    std::string_view path) {
  std::string base = edit::with_final_line_feed(text);
  std::vector<std::string> lines = edit::owned_lines(base);
  const std::string missing = fmt::format("no var '{}' under vars: in {}", name, path);
  edit::Structure structure = edit::read_structure(base);
  auto block = edit::find_vars_block(lines, structure);
  // An inline vars: is no block to comment a line out of.
  if (!block || !*block) return qm::fail(missing);
  std::optional<std::size_t> at = edit::find_var_line(lines, **block, name, structure);
  if (!at) return qm::fail(missing);
  // Only the variable's own line: lines that continue its value stay, and the load after the write
  // or the check for changes elsewhere refuses what they become.
  std::string pad(edit::indentation(lines[*at]), ' ');
  lines[*at] = fmt::format("{}# {}", pad, utf8::trim_start(lines[*at]));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*at), fmt::format("{}# removed {} (quillmar var rm {})", pad, date, name));
  return edit::join_lines(lines, true);
}

}  // namespace cli
