#include "daemon/edit/ending.h"

#include <vector>

#include "daemon/edit/values.h"

namespace edit {
namespace {

using Kind = yaml::Value::Kind;

void collect_block_scalars(const yaml::Value& value, std::vector<yaml::Mark>& out) {
  if (value.is_scalar() && (value.style == yaml::ScalarStyle::Literal || value.style == yaml::ScalarStyle::Folded))
    out.push_back(value.mark);
  for (const yaml::Value& item : value.items) collect_block_scalars(item, out);
  for (const auto& [k, v] : value.entries) {
    collect_block_scalars(k, out);
    collect_block_scalars(v, out);
  }
}

// The byte offset of a reader position (line and character counted from 1; the reader ends lines
// at CR LF, CR and LF, and counts characters, not bytes). None past the text.
std::optional<std::size_t> offset_of(std::string_view text, const yaml::Mark& mark) {
  // The loader and the reader each take off a byte-order mark.
  std::size_t at = 0;
  for (int i = 0; i < 2 && text.substr(at).starts_with("\xEF\xBB\xBF"); ++i) at += 3;
  for (std::uint32_t line = 1; line < mark.line; ++line) {
    std::size_t br = text.find_first_of("\r\n", at);
    if (br == std::string_view::npos) return std::nullopt;
    at = br + (text[br] == '\r' && br + 1 < text.size() && text[br + 1] == '\n' ? 2 : 1);
  }
  for (std::uint32_t column = 1; column < mark.column; ++column) {
    if (at >= text.size()) return std::nullopt;
    unsigned char c = static_cast<unsigned char>(text[at]);
    at += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  }
  return at;
}

// The text with the block scalar whose node starts at `mark` given strip chomping; none when no
// block indicator stands there.
std::optional<std::string> stripped(std::string_view text, const yaml::Mark& mark) {
  auto at = offset_of(text, mark);
  if (!at) return std::nullopt;
  std::size_t indicator = text.find_first_of("|>\r\n", *at);  // after an anchor or a tag, on the same line
  if (indicator == std::string_view::npos || (text[indicator] != '|' && text[indicator] != '>')) return std::nullopt;
  std::size_t end = indicator + 1;
  std::string digit;
  while (end < text.size() && end < indicator + 3 && std::string_view("+-123456789").find(text[end]) != std::string_view::npos) {
    if (text[end] >= '1' && text[end] <= '9') digit = text[end];
    ++end;
  }
  return std::string(text.substr(0, indicator + 1)) + "-" + digit + std::string(text.substr(end));
}

}  // namespace

std::string with_final_line_feed(std::string_view original) {
  // The reader ends a line at a carriage return of its own too; the lines edited here end at line
  // feeds. A line feed there reads the same.
  std::string normalised(original);
  for (std::size_t i = 0; i < normalised.size(); ++i) {
    if (normalised[i] == '\r' && (i + 1 == normalised.size() || normalised[i + 1] != '\n')) normalised[i] = '\n';
  }
  std::string_view text = normalised;
  std::string plain = std::string(text) + "\n";
  if (text.empty() || text.back() == '\n') return std::string(text);
  auto doc = read_as_loaded(text);
  if (!doc || same_document(text, plain)) return plain;
  std::vector<yaml::Mark> blocks;
  collect_block_scalars(*doc, blocks);
  // The block that runs to the end is the last one that starts before it.
  for (auto mark = blocks.rbegin(); mark != blocks.rend(); ++mark) {
    auto candidate = stripped(text, *mark);
    if (candidate && same_document(text, *candidate + "\n")) return *candidate + "\n";
  }
  std::size_t last_line = text.rfind('\n');
  last_line = last_line == std::string_view::npos ? 0 : last_line + 1;
  if (text.find_first_not_of(" \t\r", last_line) == std::string_view::npos &&
      same_document(text, text.substr(0, last_line)))
    return std::string(text.substr(0, last_line));
  return plain;  // nothing keeps the values: the edit's own check refuses it
}

bool blank_lines_hold_value(std::string_view text, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  std::string without = std::string(text.substr(0, from)) + std::string(text.substr(to));
  return read_as_loaded(text) && !same_document(text, without);
}

}  // namespace edit
