#include "desktop/text_view.h"

#include <algorithm>

namespace desktop {

namespace {

bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void select(TextView& view, TextRange range) {
  std::size_t size = view.text.size();
  range.location = std::min(range.location, size);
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
  bool pair = at >= 2 && is_low_surrogate(view.text[at - 1]) && view.text[at - 2] >= 0xD800 && view.text[at - 2] <= 0xDBFF;
  std::size_t n = pair ? 2 : 1;
  view.text.erase(at - n, n);
  view.selection = {at - n, 0};
}

std::u16string selected_text(const TextView& view) {
  TextView copy = view;
  select(copy, copy.selection);
  return copy.text.substr(copy.selection.location, copy.selection.length);
}

}  // namespace desktop
