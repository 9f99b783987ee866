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
// Deletes the selection, or the character after the caret (forward delete).
void delete_forward(TextView& view);
std::u16string selected_text(const TextView& view);

// Caret movements of the arrow, Home/End and Page keys. Left and Right step one character (a
// surrogate pair as one) or, with a selection, go to its start or end; Up and Down keep the column
// (in UTF-16 units, cut to the line's length) and stop at the start or end of the text past the
// first or last line; Home and End go to the start and end of the text; Page Up and Page Down move
// by `page_lines` lines. Every movement leaves an empty selection.
enum class CaretMove { Left, Right, Up, Down, Home, End, PageUp, PageDown };
void move_caret(TextView& view, CaretMove move, std::size_t page_lines);
// Clamps a range to the text and selects it.
void select(TextView& view, TextRange range);

}  // namespace desktop
