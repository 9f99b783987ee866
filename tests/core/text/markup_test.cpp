#include "core/text/markup.h"

#include <gtest/gtest.h>

namespace {

TEST(Markup, Escaped) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"plain", "plain"},
      {"&<>\"'", "&amp;&lt;&gt;&quot;'"},
      {"&amp;", "&amp;amp;"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"\xc3\xa9 \xe2\x86\x92", "\xc3\xa9 \xe2\x86\x92"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(markup::escaped(c.in), c.out) << c.in;
    std::string appended = "x";
    markup::append_escaped(appended, c.in);
    EXPECT_EQ(appended, std::string("x") + c.out) << c.in;
  }
}

}  // namespace
