/*
 * Splits markdown into items at its "## " headings, keeping one section open while its lines are
 * gathered. The next heading closes it, and the end of the text closes the last one, hence the
 * push after the loop. Lines before the first heading are dropped.
 */
#include <fmt/format.h>

#include "core/import/import_item.h"
#include "core/text/lines.h"
#include "core/text/utf8.h"

namespace import_ {

namespace {

struct MdSection {
  std::string keys;
  std::string body;
  std::size_t line = 0;
};

void push_md_item(std::optional<MdSection>& open, ImportReading& out) {
  if (!open) return;
  ImportItem item;
  item.text = std::string(utf8::trim(open->body));
  item.keys = std::move(open->keys);
  item.origin = fmt::format("line {}", open->line);
  out.items.push_back(std::move(item));
  open.reset();
}

}  // namespace

// One chord per "## " heading: the heading names the keys, the lines below it are the body.
ImportReading read_markdown(std::string_view text) {
  ImportReading out;
  std::optional<MdSection> open;
  std::size_t number = 0;
  std::size_t pos = 0;
  std::string_view line;
  while (lines::next(text, pos, line)) {
    ++number;
    // A "### " line does not match, since its third character is no space, so deeper headings stay
    // in the body.
    if (line.starts_with("## ")) {
      push_md_item(open, out);
      open = MdSection{std::string(utf8::trim(line.substr(3))), "", number};
    } else if (open) {
      open->body.append(line).push_back('\n');
    }
  }
  push_md_item(open, out);
  return out;
}

}  // namespace import_
