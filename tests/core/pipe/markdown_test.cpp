/*
 * Renders Markdown with render_markdown and compares the RTF and HTML in the payload with exact
 * strings, then checks rtf_escape by itself. The constants hold the fixed text around each result,
 * so the cases list only the part that depends on the input. RTF is built from the document's
 * structure and leaves raw HTML out, whereas the HTML form keeps it.
 */
#include "core/pipe/markdown.h"

#include <gtest/gtest.h>

#include "core/pipe/rtf.h"

namespace {

// The outer group stays open, which is why the expected strings end in an extra closing brace. RTF
// font sizes are in half points, so fs24 is 12 points.
const std::string HEADER = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ";
// The div opened here is closed at the end of each expected fragment. The charset tells whoever
// reads the fragment that its bytes are UTF-8.
const std::string WRAP = "<meta charset=\"utf-8\"><div style=\"font-family:Helvetica,Arial,sans-serif\">";
const std::string TABLE_TAG =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
    "style=\"border-collapse:collapse;font-family:Helvetica,Arial,sans-serif\">";

TEST(MarkdownRtf, Events) {
  struct Case {
    const char* name;
    std::string md;
    std::string body;  // between the header and the closing brace
  };
  // Heading sizes are half points too: fs36 is 18 points. An ordered list counts on from its first
  // number, so 3 and 1 give 3 and 4. RTF writes a character as a signed 16-bit number: U+FF01 is
  // 65281 - 65536 = -255, and U+1F600 becomes the surrogates D83D and DE00, hence -10179 and
  // -8704. The question mark after each is what a reader without Unicode shows.
  const Case cases[] = {
      {"heading 1", "# Title", "{\\b\\fs36 Title}\\par "},
      {"heading 2", "## T", "{\\b\\fs32 T}\\par "},
      {"heading 6", "###### T", "{\\b\\fs16 T}\\par "},
      {"setext heading", "T\n=", "{\\b\\fs36 T}\\par "},
      {"paragraphs", "a\n\nb", "a\\par b\\par "},
      {"soft break", "a\nb", "a b\\par "},
      {"hard break", "a  \nb", "a\\line b\\par "},
      {"bullet list", "- a\n- b", "\\bullet  a\\par \\bullet  b\\par "},
      {"nested item", "- a\n  - b\n- c", "\\bullet  a\\par \\tab \\bullet  b\\par \\bullet  c\\par "},
      {"quote in a tight item", "- a\n  > q", "\\bullet  a\\par q\\par "},
      {"ordered from 3", "3. x\n1. y", "3. x\\par 4. y\\par "},
      {"ordered inside bullet", "- a\n\n  1. b\n  2. c",
       "\\bullet  a\\par \\tab 1. b\\par \\tab 2. c\\par "},
      {"loose list", "- a\n\n- b", "\\bullet  a\\par \\bullet  b\\par "},
      {"empty item", "-\n- b", "\\bullet  \\par \\bullet  b\\par "},
      {"emphasis and strong", "*i* **b**", "{\\i i} {\\b b}\\par "},
      {"strikethrough", "~~gone~~", "{\\strike gone}\\par "},
      {"task list stays text", "- [ ] task", "\\bullet  [ ] task\\par "},
      {"link with backslash", "[t](C:\\dir)",
       "{\\field{\\*\\fldinst{HYPERLINK \"C:\\\\dir\"}}{\\fldrslt{\\ul t}}}\\par "},
      {"inline code", "`a{b}`", "a\\{b\\}\\par "},
      {"code block", "```\nx\ty\n```", "{\\f0 x\\tab y\\line }"},
      {"indented code", "    z", "{\\f0 z\\line }"},
      {"thematic break", "a\n\n---\n\nb", "a\\par \\par b\\par "},
      {"image keeps alt text", "![alt](u.png)", "alt\\par "},
      {"inline html dropped", "a <b>x</b>", "a x\\par "},
      {"html block dropped", "<div>\nhidden\n</div>", ""},
      {"block quote", "> q", "q\\par "},
      {"table cells run together", "| a | b |\n|---|---|\n| 1 | 2 |", "ab12"},
      {"non-ascii", "\xC3\xA9 \xEF\xBC\x81 \xF0\x9F\x98\x80", "\\u233? \\u-255? \\u-10179?\\u-8704?\\par "},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    auto payload = pipe_::render_markdown(c.md);
    // Comparing an optional with a string fails on a missing value as well as on a wrong one.
    EXPECT_EQ(payload.rtf, HEADER + c.body + "}") << c.name;
  }
}

TEST(MarkdownRtf, DeepListsIndentAtMost127Tabs) {
  std::string md;
  // Two more spaces per item put each one a level below the last, 200 levels in all.
  for (int i = 0; i < 200; ++i) md += std::string(static_cast<std::size_t>(2 * i), ' ') + "- x\n";
  std::string rtf = *pipe_::render_markdown(md).rtf;
  std::string deepest;
  for (int i = 0; i < 127; ++i) deepest += "\\tab ";
  // This search shows that the limit is reached, the next one that no item goes past it.
  EXPECT_NE(rtf.find(deepest + "\\bullet  x"), std::string::npos);
  EXPECT_EQ(rtf.find(deepest + "\\tab "), std::string::npos);
}

TEST(MarkdownHtml, WrappedFragment) {
  struct Case {
    const char* name;
    std::string md;
    std::string html;
  };
  // Quotes are escaped as entities but not curled, and the double hyphen stays two hyphens.
  const Case cases[] = {
      {"paragraph", "Hi *there*", WRAP + "<p>Hi <em>there</em></p>\n</div>"},
      {"raw html kept", "a<br>b", WRAP + "<p>a<br>b</p>\n</div>"},
      {"strikethrough", "~~x~~", WRAP + "<p><del>x</del></p>\n</div>"},
      {"task list stays text", "- [x] t", WRAP + "<ul>\n<li>[x] t</li>\n</ul>\n</div>"},
      {"no smart quotes", "\"q\" -- x", WRAP + "<p>&quot;q&quot; -- x</p>\n</div>"},
  };
  for (const auto& c : cases) EXPECT_EQ(pipe_::render_markdown(c.md).html, c.html) << c.name;
}

TEST(MarkdownHtml, TablesGetTheStyledTag) {
  auto payload = pipe_::render_markdown("| a | b |\n|---|---|\n| 1 | 2 |\n\n| c |\n|---|\n| 3 |");
  const std::string& html = *payload.html;
  EXPECT_TRUE(html.starts_with(WRAP + TABLE_TAG)) << html;
  EXPECT_TRUE(html.ends_with("</table>\n</div>")) << html;
  EXPECT_EQ(html.find("<table>"), std::string::npos);
  // The first tag sits at WRAP.size(), so a search from one byte further can only hit the second
  // table.
  std::size_t second = html.find(TABLE_TAG, WRAP.size() + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(html.find("<th>a</th>"), std::string::npos);
  EXPECT_NE(html.find("<td>3</td>"), std::string::npos);
}

TEST(Markdown, PayloadHoldsSourceHtmlAndRtfOnly) {
  // The CR LF pairs show that plain is the source byte for byte, with no line ending changed.
  std::string md = "# x\r\n\r\n| a |";
  auto payload = pipe_::render_markdown(md);
  EXPECT_EQ(payload.plain, md);
  EXPECT_TRUE(payload.html.has_value());
  EXPECT_TRUE(payload.rtf.has_value());
  EXPECT_FALSE(payload.tsv || payload.png || payload.svg || payload.excalidraw);
}

TEST(RtfEscape, Characters) {
  struct Case {
    std::string in;
    std::string out;
  };
  // LF becomes a line command, while a lone CR passes through as it is.
  const Case cases[] = {
      {"a\\b", "a\\\\b"},
      {"{x}", "\\{x\\}"},
      {"\t", "\\tab "},
      {"\n", "\\line "},
      {"a\rb", "a\rb"},
      {"\xC3\xA9", "\\u233?"},
      {"\xEF\xBC\x81", "\\u-255?"},
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},
  };
  for (const auto& c : cases) {
    // Starting from a non-empty string shows that rtf_escape appends to its output and does not
    // replace it.
    std::string out = "x";
    pipe_::rtf_escape(out, c.in);
    EXPECT_EQ(out, "x" + c.out) << c.in;
  }
}

}  // namespace
