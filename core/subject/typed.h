// TypedText: the last printable characters the user typed outside chords, for `${last}` and as the
// stand-in for a selection that cannot be read. The keyboard layer fills it, the worker reads and
// empties it; it lives behind a mutex in the shared state, and these functions run with it held.
#pragma once

#include <cstddef>
#include <string>

namespace subject {

// The buffer's cap, in characters (Unicode scalar values), not bytes.
inline constexpr std::size_t TYPED_TEXT_MAX = 200;

struct TypedText {
  std::string text;        // oldest first
  std::size_t count = 0;   // characters in `text`, kept so that the cap needs no counting
  bool secure_input = false;  // Secure Input was on at the last key the keyboard layer noted
};

// Code point 32 or above, except 127 to 159 (and anything that is no Unicode scalar value): only
// these are ever kept.
bool is_printable(char32_t c);

// Appends the UTF-8 bytes of `c`; the caller updates `count`.
void push_typed(TypedText& typed, char32_t c);

// Removes the first `n` bytes, which must end on a character boundary within the text; anything
// else is a programming error and stops the program. The caller updates `count`.
void drain_typed(TypedText& typed, std::size_t n);

// Appends a printable character, dropping the oldest one when the buffer is full; other
// characters are ignored.
void append_typed(TypedText& typed, char32_t c);

// Empties the buffer.
void clear_typed(TypedText& typed);

}  // namespace subject
