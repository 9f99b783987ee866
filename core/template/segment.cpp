/*
 * Builds segment lists and flattens them to literal text. The merging in push_segment holds only
 * for lists whose appends all go through it.
 */
#include "core/template/segment.h"

namespace template_ {

void push_segment(Segments& list, Segment segment) {
  if (auto* text = std::get_if<Text>(&segment); text != nullptr && !list.empty()) {
    if (auto* last = std::get_if<Text>(&list.back())) {
      last->text += text->text;
      return;
    }
  }
  list.push_back(std::move(segment));
}

std::string plain_text(const Segments& list) {
  // Placeholders leave no marker: Text "a", Enter, Delay, Text "b" gives "a", a line feed, "b".
  std::string out;
  for (const Segment& segment : list) {
    if (const auto* text = std::get_if<Text>(&segment)) {
      out += text->text;
    } else if (const auto* key = std::get_if<Key>(&segment)) {
      switch (key->code) {
        case KeyCode::Tab: out += '\t'; break;
        case KeyCode::Enter: out += '\n'; break;
        case KeyCode::Space: out += ' '; break;
        default: break;
      }
    }
  }
  return out;
}

}  // namespace template_
