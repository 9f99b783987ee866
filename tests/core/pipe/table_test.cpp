/*
 * Checks how rows are rendered to HTML, RTF and TSV, and how comma-separated text reaches the same
 * renderer. The first row is the header, and every row is padded to the widest one. The plain form
 * has to equal the TSV, and no picture or drawing is added at this level.
 */
#include "core/pipe/table.h"

#include <gtest/gtest.h>

namespace {

// The outer brace stays open until the closing one the test appends.
const std::string HEADER = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ";
const std::string WRAP = "<meta charset=\"utf-8\"><div style=\"font-family:Helvetica,Arial,sans-serif\">";
const std::string TABLE_TAG =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
    "style=\"border-collapse:collapse;font-family:Helvetica,Arial,sans-serif\">";

TEST(RenderRows, Representations) {
  struct Case {
    const char* name;
    pipe_::Rows rows;
    std::string html_rows;  // between the table tag and </table>
    std::string rtf_body;   // between the header and the closing brace
    std::string tsv;
  };
  // In RTF, cellx gives the right edge of a cell, so the columns end at 2000, 4000 and 6000. TSV
  // has no escapes, so a tab or line feed inside a cell becomes a space there, while HTML keeps
  // both. A CR is kept in each form.
  const Case cases[] = {
      {"missing cell filled",
       {{"a", "b"}, {"x"}},
       "<tr><th>a</th><th>b</th></tr><tr><td>x</td><td></td></tr>",
       "\\trowd\\cellx2000\\cellx4000 {\\b a}\\cell {\\b b}\\cell \\row "
       "\\trowd\\cellx2000\\cellx4000 x\\cell \\cell \\row ",
       "a\tb\nx\t\n"},
      {"tab and line feed in a cell",
       {{"h"}, {"a\tb\nc\r"}},
       "<tr><th>h</th></tr><tr><td>a\tb\nc\r</td></tr>",
       "\\trowd\\cellx2000 {\\b h}\\cell \\row \\trowd\\cellx2000 a\\tab b\\line c\r\\cell \\row ",
       "h\na b c\r\n"},
      {"html escaping",
       {{"<b>&\"'"}},
       "<tr><th>&lt;b&gt;&amp;&quot;'</th></tr>",
       "\\trowd\\cellx2000 {\\b <b>&\"'}\\cell \\row ",
       "<b>&\"'\n"},
      {"rtf escaping and non-ascii",
       {{"k"}, {"{\xC3\xA9}\\"}},
       "<tr><th>k</th></tr><tr><td>{\xC3\xA9}\\</td></tr>",
       "\\trowd\\cellx2000 {\\b k}\\cell \\row \\trowd\\cellx2000 \\{\\u233?\\}\\\\\\cell \\row ",
       "k\n{\xC3\xA9}\\\n"},
      {"three columns from a later row",
       {{"a"}, {"1", "2", "3"}},
       "<tr><th>a</th><th></th><th></th></tr><tr><td>1</td><td>2</td><td>3</td></tr>",
       "\\trowd\\cellx2000\\cellx4000\\cellx6000 {\\b a}\\cell {\\b }\\cell {\\b }\\cell \\row "
       "\\trowd\\cellx2000\\cellx4000\\cellx6000 1\\cell 2\\cell 3\\cell \\row ",
       "a\t\t\n1\t2\t3\n"},
      {"no rows", {}, "", "", ""},
  };
  for (const auto& c : cases) {
    auto p = pipe_::render_rows(c.rows);
    EXPECT_EQ(p.html, WRAP + TABLE_TAG + c.html_rows + "</table></div>") << c.name;
    EXPECT_EQ(p.rtf, HEADER + c.rtf_body + "}") << c.name;
    EXPECT_EQ(p.tsv, c.tsv) << c.name;
    EXPECT_EQ(p.plain, c.tsv) << c.name;
    EXPECT_FALSE(p.png || p.svg || p.excalidraw) << c.name;
  }
}

TEST(RenderTableText, ReadsCommaSeparatedTextOnly) {
  // Spaces around cells are trimmed, as the leading one before "name" shows.
  auto p = pipe_::render_table_text(" name, age\nbob,3\n");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->tsv, "name\tage\nbob\t3\n");

  // A tab is no separator here.
  auto t = pipe_::render_table_text("a\tb\n1\t2");
  ASSERT_TRUE(t.ok());
  // Each line is one cell holding a tab, which TSV writes as a space; two cells would have kept a
  // tab between them. A single column is accepted here, though the table filter refuses it.
  EXPECT_EQ(t->tsv, "a b\n1 2\n");
}

}  // namespace
