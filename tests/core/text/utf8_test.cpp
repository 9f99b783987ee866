/*
 * Checks UTF-8 validation, repair, counting, trimming and case mapping on raw byte strings.
 * Ill-formed input is part of the tables because these functions must handle it without failing.
 */
#include "core/text/utf8.h"

#include <gtest/gtest.h>

namespace {

// Each ill-formed part becomes ef bf bd, the replacement character, and counts as one character. A
// cut-short but so far valid sequence, e2 86, is replaced once. In ed a0 80 the second byte cannot
// follow the first, so the three bytes are replaced one by one.
TEST(Utf8, ValidationAndLossyDecoding) {
  struct Case { std::string in; bool valid; std::string lossy; std::size_t count; };
  const Case cases[] = {
      {"", true, "", 0},
      {"abc", true, "abc", 3},
      {"\xc3\xa9t\xc3\xa9", true, "\xc3\xa9t\xc3\xa9", 3},
      {"\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80", 1},
      {"a\xffz", false, "a\xef\xbf\xbdz", 3},
      {"\xc0\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd", 2},          // overlong
      {"\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", 3},  // surrogate
      {"\xe2\x86", false, "\xef\xbf\xbd", 2},                     // cut short: one replacement
      {"\xf4\x90\x80\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::is_valid(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8::lossy(c.in), c.lossy) << c.in;
    EXPECT_EQ(utf8::count(c.in), c.count) << c.in;
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(utf8::trim(" \t\xc2\xa0x y\xe3\x80\x80\n"), "x y");
  EXPECT_EQ(utf8::trim("\xe2\x80\x8bx"), "\xe2\x80\x8bx");  // zero-width space is not White_Space
  EXPECT_EQ(utf8::trim("   "), "");
  struct Case { std::string in, out; };
  const Case ends[] = {
      {"x\xc2\xa0\xe2\x80\xa9 ", "x"},        // no-break space, paragraph separator
      {"x\xe2\x80\x8b", "x\xe2\x80\x8b"},   // zero-width space stays
      {"x \x80", "x \x80"},                  // a stray continuation byte is no white space
      {"x\xe3\x80", "x\xe3\x80"},            // a character cut short stays
      {"\xc2\x85", ""},                       // next line alone
  };
  // Trimming from the end has to recognise whole characters: a lone 80 or an unfinished e3 80
  // stops it, and the space before the 80 stays.
  for (const auto& c : ends) EXPECT_EQ(utf8::trim_end(c.in), c.out) << c.in;
  // The limit counts characters, so two of them take three bytes here.
  EXPECT_EQ(utf8::take("h\xc3\xa9llo", 2), "h\xc3\xa9");
}

TEST(Utf8, FullCaseMapping) {
  // The mapping can change the number of characters, as one sharp s becomes `SS`. The literal is
  // split because the `e` would otherwise be read as part of the hex escape.
  EXPECT_EQ(utf8::to_upper("stra\xc3\x9f" "e"), "STRASSE");
  EXPECT_EQ(utf8::to_lower("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(utf8::to_lower("ABC"), "abc");
  // Only A to Z change; the accented capital keeps its bytes.
  EXPECT_EQ(utf8::ascii_lower("\xc3\x89" "Ab"), "\xc3\x89" "ab");
}

}  // namespace
