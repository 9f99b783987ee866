#include "core/subject/typed.h"

#include <cstdio>
#include <cstdlib>

#include "core/text/utf8.h"

namespace subject {

// A surrogate or a value past U+10FFFF is no character: its bytes would not be UTF-8 and the
// oldest-character drop would later stop the program on them.
bool is_printable(char32_t c) {
  return c >= 32 && !(c >= 127 && c <= 159) && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

void push_typed(TypedText& typed, char32_t c) { utf8::append(typed.text, c); }

void drain_typed(TypedText& typed, std::size_t n) {
  bool boundary = n == typed.text.size() ||
                  (n < typed.text.size() && (static_cast<unsigned char>(typed.text[n]) & 0xC0) != 0x80);
  if (n > typed.text.size() || !boundary) {
    std::fprintf(stderr, "drain_typed: %zu bytes is not a character boundary of a %zu-byte text\n", n,
                 typed.text.size());
    std::abort();
  }
  typed.text.erase(0, n);
}

void append_typed(TypedText& typed, char32_t c) {
  if (!is_printable(c)) return;
  if (typed.count >= TYPED_TEXT_MAX) {
    std::size_t n = 0;
    if (!typed.text.empty()) utf8::next(typed.text, n);
    drain_typed(typed, n);
    --typed.count;
  }
  push_typed(typed, c);
  ++typed.count;
}

void clear_typed(TypedText& typed) {
  typed.text.clear();
  typed.count = 0;
}

}  // namespace subject
