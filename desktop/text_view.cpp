/*
 * Edits and caret moves work on a TextView whose text and selection are plain fields, so either
 * may have changed alone since the last call. The editing functions and move_caret therefore pass
 * the selection through select first, and their index arithmetic relies on the range it leaves
 * inside the text. Line bounds are found by searching for newlines on each move, with no stored
 * layout.
 */
#include "desktop/text_view.h"

#include <algorithm>

namespace desktop {

namespace {

bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

void select(TextView& view, TextRange range) {
  std::size_t size = view.text.size();
  range.location = std::min(range.location, size);
  // The location is cut first, so the subtraction cannot wrap: in a text of 5 units, {3, 9}
  // becomes {3, 2} and {8, 1} becomes {5, 0}.
  range.length = std::min(range.length, size - range.location);
  view.selection = range;
}

void insert_text(TextView& view, std::u16string_view inserted) {
  select(view, view.selection);
  view.text.replace(view.selection.location, view.selection.length, inserted);
  view.selection = {view.selection.location + inserted.size(), 0};
}

void delete_backward(TextView& view) {
  select(view, view.selection);
  if (view.selection.length > 0) {
    insert_text(view, u"");
    return;
  }
  std::size_t at = view.selection.location;
  if (at == 0) return;
  // Half a pair left behind would be invalid UTF-16, so D83D DE00 before the caret goes whole,
  // while a lone surrogate goes as one unit.
  bool pair = at >= 2 && is_low_surrogate(view.text[at - 1]) && view.text[at - 2] >= 0xD800 && view.text[at - 2] <= 0xDBFF;
  std::size_t n = pair ? 2 : 1;
  view.text.erase(at - n, n);
  view.selection = {at - n, 0};
}

void delete_forward(TextView& view) {
  select(view, view.selection);
  if (view.selection.length > 0) {
    insert_text(view, u"");
    return;
  }
  std::size_t at = view.selection.location;
  if (at >= view.text.size()) return;
  bool pair = at + 1 < view.text.size() && is_high_surrogate(view.text[at]) && is_low_surrogate(view.text[at + 1]);
  view.text.erase(at, pair ? 2 : 1);
}

namespace {

std::size_t line_start(const std::u16string& text, std::size_t at) {
  // Searching from at - 1 leaves out a newline at the caret itself: in "ab\ncd" position 2 is
  // still on the first line and gives 0, while position 3 gives 3.
  auto nl = at == 0 ? std::u16string::npos : text.rfind(u'\n', at - 1);
  return nl == std::u16string::npos ? 0 : nl + 1;
}

std::size_t line_end(const std::u16string& text, std::size_t at) {
  auto nl = text.find(u'\n', at);
  return nl == std::u16string::npos ? text.size() : nl;
}

// The caret `lines` lines up (negative) or down from `at`, at the same column where the line allows.
std::size_t by_lines(const std::u16string& text, std::size_t at, long lines) {
  std::size_t column = at - line_start(text, at);
  std::size_t start = line_start(text, at);
  for (; lines < 0; ++lines) {
    if (start == 0) return 0;
    start = line_start(text, start - 1);
  }
  for (; lines > 0; --lines) {
    std::size_t end = line_end(text, start);
    if (end == text.size()) return text.size();
    start = end + 1;
  }
  // In "abcd\nxy", going down from 3 gives start 5 and column 3, and min(8, 7) puts the caret at
  // 7. The column is not remembered, so going up again lands on 2.
  return std::min(start + column, line_end(text, start));
}

}  // namespace

void move_caret(TextView& view, CaretMove move, std::size_t page_lines) {
  select(view, view.selection);
  const auto& text = view.text;
  std::size_t from = view.selection.location;
  std::size_t to = from;
  bool selected = view.selection.length > 0;
  auto lines = static_cast<long>(std::max<std::size_t>(page_lines, 1));
  switch (move) {
    case CaretMove::Left:
      // The start of the selection is already in `to`.
      if (selected) break;
      if (from > 0) to = from - ((from >= 2 && is_low_surrogate(text[from - 1]) && is_high_surrogate(text[from - 2])) ? 2 : 1);
      break;
    case CaretMove::Right:
      if (selected) {
        to = from + view.selection.length;
        break;
      }
      if (from < text.size())
        to = from + ((from + 1 < text.size() && is_high_surrogate(text[from]) && is_low_surrogate(text[from + 1])) ? 2 : 1);
      break;
    case CaretMove::Up: to = by_lines(text, from, -1); break;
    case CaretMove::Down: to = by_lines(text, from + view.selection.length, 1); break;
    case CaretMove::Home: to = 0; break;
    case CaretMove::End: to = text.size(); break;
    case CaretMove::PageUp: to = by_lines(text, from, -lines); break;
    case CaretMove::PageDown: to = by_lines(text, from + view.selection.length, lines); break;
  }
  view.selection = {to, 0};
}

std::u16string selected_text(const TextView& view) {
  // select writes to its view, so the clamping is done on a copy.
  TextView copy = view;
  select(copy, copy.selection);
  return copy.text.substr(copy.selection.location, copy.selection.length);
}

}  // namespace desktop
