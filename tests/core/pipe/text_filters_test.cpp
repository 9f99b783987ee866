/*
 * Checks upper, lower and trim, which change each string inside a value and return the same
 * variant, header cells included.
 */
#include <gtest/gtest.h>

#include "core/pipe/filter.h"
#include "tests/core/pipe/support.h"

namespace {

using namespace pipe_test;

TEST(TextFilters, MapEveryTextKeepingTheVariant) {
  struct Case {
    const char* name;
    pipe_::FilterResult (*filter)(Value);
    Value in;
    Value out;
  };
  // Case mapping can change the length: U+00DF becomes SS. A sigma at the end of a word lowers to
  // U+03C2, not U+03C3. The literal before "e" is split because a hex escape would swallow the e
  // as another digit. trim leaves emptied lines and cells in place, so the shape stays.
  const Case cases[] = {
      {"upper text", pipe_::upper, text("hello"), text("HELLO")},
      {"upper full mapping", pipe_::upper, text("stra\xC3\x9F" "e"), text("STRASSE")},
      {"upper lines", pipe_::upper, lines({"a", "\xC3\xA9"}), lines({"A", "\xC3\x89"})},
      {"upper rows and header", pipe_::upper, rows({{"h"}, {"x", "y"}}), rows({{"H"}, {"X", "Y"}})},
      {"lower", pipe_::lower, text("\xC3\x89T\xC3\x89 ABC"), text("\xC3\xA9t\xC3\xA9 abc")},
      {"lower final sigma", pipe_::lower, text("\xCE\x9F\xCE\xA3"), text("\xCE\xBF\xCF\x82")},
      {"trim text", pipe_::trim, text(" \t a b \n"), text("a b")},
      {"trim unicode space", pipe_::trim, text("\xC2\xA0x\xE2\x80\x83"), text("x")},
      {"trim keeps empty lines", pipe_::trim, lines({" a ", "   "}), lines({"a", ""})},
      {"trim cells", pipe_::trim, rows({{" h "}, {"", " x"}}), rows({{"h"}, {"", "x"}})},
  };
  for (const auto& c : cases) {
    auto out = c.filter(c.in);
    ASSERT_TRUE(out.ok()) << c.name;
    EXPECT_EQ(*out, c.out) << c.name;
  }
}

}  // namespace
