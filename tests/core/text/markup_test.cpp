/*
 * Checks escaping of text for markup and, in the other direction, turning HTML into plain text.
 */
#include "core/text/markup.h"

#include <gtest/gtest.h>

namespace {

// Input is taken as raw text, so an existing `&amp;` is escaped again. The apostrophe is left
// alone.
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
    // Starting from `x` shows that the text already there is kept.
    markup::append_escaped(appended, c.in);
    EXPECT_EQ(appended, std::string("x") + c.out) << c.in;
  }
}

// Decoding runs once, so `&amp;lt;` yields `&lt;` and not `<`. Entities outside the supported set
// stay, and a tag that is never closed swallows the rest of the text.
TEST(Markup, PastedHtmlShowsAsItsRenderedText) {
  struct Case { const char* html; const char* text; };
  const Case cases[] = {
      {"<p><strong>bold</strong> and <em>it</em></p>\n", "bold and it\n"},
      {"a &amp; b &lt;c&gt; &quot;d&quot; &#39;e&#39; &#x27;f&#x27;", "a & b <c> \"d\" 'e' 'f'"},
      {"&amp;lt; is decoded once", "&lt; is decoded once"},
      {"&unknown; &nbsp; stay", "&unknown; &nbsp; stay"},
      {"cut <b", "cut "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(markup::plain_text(c.html), c.text) << c.html;
}

}  // namespace
