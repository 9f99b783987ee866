// The text view of a simulated window: a plain text field that key events type into. Positions and
// lengths count UTF-16 units, as the platform's text ranges do.
#pragma once

#include <cstddef>
#include <string>

namespace desktop {

struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  bool operator==(const TextRange&) const = default;
};

struct TextView {
  std::u16string text;
  TextRange selection;  // the caret when length is 0
};

// Replaces the selection with `inserted` and puts the caret after it.
void insert_text(TextView& view, std::u16string_view inserted);
// Deletes the selection, or the character before the caret (a surrogate pair as one).
void delete_backward(TextView& view);
std::u16string selected_text(const TextView& view);
// Clamps a range to the text and selects it.
void select(TextView& view, TextRange range);

}  // namespace desktop
