/*
 * Reduces a key-down to one code and applies such codes to the typed text as an append, a removal
 * or a wipe. Input that cannot be followed as plain text, such as a shortcut or several characters
 * at once, becomes a reset code.
 */
#include "daemon/keys/typed_feed.h"

#include <sodium.h>

#include "daemon/msg/key_buffer.h"

namespace keys {

namespace {

// Removes the last character (its whole UTF-8 sequence).
void drop_last(subject::TypedText& typed) {
  // Steps back over continuation bytes (10xxxxxx) to the lead byte: for 61 C3 A9, start goes from
  // 3 to 1 and two bytes go as one character. The caller makes sure the text is not empty.
  std::size_t end = typed.text.size();
  std::size_t start = end;
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(typed.text[start]) & 0xC0) != 0x80) break;
  }
  // The dropped bytes stay in the string's storage past its end unless overwritten.
  sodium_memzero(typed.text.data() + start, end - start);
  typed.text.erase(start);
  --typed.count;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

void feed_typed(subject::TypedText& typed, char32_t code, bool secure_input) {
  typed.secure_input = secure_input;
  if (secure_input) {
    wipe_typed(typed);
    return;
  }
  switch (code) {
    case TYPED_DELETE_LAST:
      if (!typed.text.empty()) drop_last(typed);
      return;
    case TYPED_RESET_KEY:
    case TYPED_RESET_APP:
    case TYPED_RESET_CLICK:
      wipe_typed(typed);
      return;
    default:
      break;
  }
  // Tested before is_control, which would merely ignore these three and keep the text.
  if (code == U'\t' || code == U'\n' || code == U'\r') {
    wipe_typed(typed);
    return;
  }
  if (is_control(code)) return;
  subject::append_typed(typed, code);
}

char32_t typed_code_of_key(std::uint64_t flags, KeyClass key_class, std::u16string_view text) {
  if ((flags & (FLAG_CMD | FLAG_CTRL)) != 0) return TYPED_RESET_KEY;
  if (key_class == KeyClass::Return || key_class == KeyClass::Escape) return TYPED_RESET_KEY;
  if (key_class == KeyClass::Delete) return TYPED_DELETE_LAST;
  // Exactly one scalar value: one unit that is no surrogate, or one well-formed surrogate pair.
  char32_t c = 0;
  if (text.size() == 1 && (text[0] < 0xD800 || text[0] > 0xDFFF)) {
    c = text[0];
  } else if (text.size() == 2 && text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    c = 0x10000 + ((static_cast<char32_t>(text[0]) - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
  } else {
    return TYPED_RESET_KEY;
  }
  if (is_control(c)) return TYPED_RESET_KEY;
  return c;
}

void wipe_typed(subject::TypedText& typed) {
  // Zeroed before clearing, while size() still covers the bytes.
  if (!typed.text.empty()) sodium_memzero(typed.text.data(), typed.text.size());
  subject::clear_typed(typed);
}

}  // namespace keys
