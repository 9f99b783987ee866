/*
 * Checks the buffer of typed text: append_typed filters and adds characters, clear_typed empties
 * it, and drain_typed removes bytes from the front. The text is UTF-8 while count holds
 * characters, so the two have to move together.
 */
#include "core/subject/typed.h"

#include <gtest/gtest.h>

#include "core/text/utf8.h"

namespace {

TEST(TypedText, KeepsOnlyPrintableCharacters) {
  subject::TypedText typed;
  // Four of the nine remain: a, the space, U+00A0 and the emoji. U+009F is still a control
  // character.
  for (char32_t c : {U'a', U'\t', U'\n', U'\x1f', U'\x7f', U'\x9f', U' ', U'\xa0', U'\U0001F600'}) subject::append_typed(typed, c);
  EXPECT_EQ(typed.text, "a \xc2\xa0\xf0\x9f\x98\x80");
  EXPECT_EQ(typed.count, 4u);
  // Not characters at all: a lone surrogate, a value past U+10FFFF.
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) subject::append_typed(typed, c);
  EXPECT_EQ(typed.count, 4u);
  EXPECT_TRUE(utf8::is_valid(typed.text));
}

TEST(TypedText, FullBufferDropsTheOldestCharacterWhateverItsLength) {
  subject::TypedText typed;
  subject::append_typed(typed, U'\U0001F600');  // 4 bytes
  for (int i = 0; i < 199; ++i) subject::append_typed(typed, U'\u00e9');  // 2 bytes each
  ASSERT_EQ(typed.count, 200u);
  ASSERT_EQ(typed.text.size(), 4u + 199 * 2);

  subject::append_typed(typed, U'z');
  EXPECT_EQ(typed.count, 200u);
  EXPECT_EQ(utf8::count(typed.text), 200u);
  // From 402 bytes, 4 go and 1 comes, which leaves 399.
  EXPECT_EQ(typed.text.size(), 199u * 2 + 1);  // the emoji's 4 bytes went
  EXPECT_EQ(typed.text.substr(0, 2), "\xc3\xa9");
  EXPECT_EQ(typed.text.back(), 'z');

  subject::clear_typed(typed);
  EXPECT_EQ(typed.text, "");
  EXPECT_EQ(typed.count, 0u);
}

TEST(TypedText, DrainingOffACharacterBoundaryStopsTheProgram) {
  subject::TypedText typed{"\xc3\xa9x", 2, false};
  subject::drain_typed(typed, 0);
  EXPECT_EQ(typed.text, "\xc3\xa9x");
  // Offset 1 lies inside the two bytes of é, and 4 is past the end of 3 bytes. Death tests run in
  // a child process, so the text here stays whole for the last drain.
  EXPECT_DEATH(subject::drain_typed(typed, 1), "character boundary");
  EXPECT_DEATH(subject::drain_typed(typed, 4), "character boundary");
  subject::drain_typed(typed, 3);
  EXPECT_EQ(typed.text, "");
}

}  // namespace
