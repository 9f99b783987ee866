/*
 * Runs whole pipes: an input string goes through a list of stages and ends as one Piece, either a
 * plain string to type or a Rich payload to paste. The cases follow that choice, the error text
 * when a stage refuses, and the representations a table or Markdown result carries. The last tests
 * pin the size limits, where a big table first loses its drawing and a still bigger one is
 * refused.
 */
#include "core/pipe/run.h"

#include <gtest/gtest.h>

#include "tests/core/pipe/support.h"

namespace {

using namespace pipe_test;
using output::Piece;
using output::Rich;
using output::RichPayload;

const std::string RTF_HEADER = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ";

// Looks each name up in FILTERS and keeps pointers into that table, so nothing is owned here. A
// name that matches no filter adds no stage.
std::vector<const pipe_::Filter*> stages(std::initializer_list<std::string_view> names) {
  std::vector<const pipe_::Filter*> out;
  for (auto name : names)
    for (const auto& f : pipe_::FILTERS)
      if (f.name == name) out.push_back(&f);
  return out;
}

// Sets plain alone and leaves the other representations empty, which is what text with a line
// break should come out as.
RichPayload plain(std::string text) {
  RichPayload p;
  p.plain = std::move(text);
  return p;
}

TEST(RunPipe, TextTypedOrPasted) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<const pipe_::Filter*> stages;
    Piece piece;
  };
  // The final value decides, not the input: "\n x \n\n" has several lines, but lines leaves one
  // and trim makes it "x", so it is typed. A CR counts as a line break and forces a paste. No
  // lines at all give an empty string to type.
  const Case cases[] = {
      {"one line typed", "hello", stages({"upper"}), Piece{std::string("HELLO")}},
      {"two lines pasted", "a\nb", stages({"upper"}), Piece{plain("A\nB")}},
      {"carriage return pasted", "a\rb", stages({"lower"}), Piece{plain("a\rb")}},
      {"blank lines dropped", "a\n\n   \nb", stages({"lines"}), Piece{plain("a\nb")}},
      {"one line left", "\n x \n\n", stages({"lines", "trim"}), Piece{std::string("x")}},
      {"sorted lines", "b\na\nb", stages({"sort", "uniq"}), Piece{plain("a\nb")}},
      {"no lines", "\n\n", stages({"lines"}), Piece{std::string()}},
  };
  for (const auto& c : cases) {
    auto out = pipe_::run(c.input, c.stages);
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
    EXPECT_EQ(*out, c.piece) << c.name;
  }
}

TEST(RunPipe, FailingStageNamesItself) {
  struct Case {
    std::string input;
    std::vector<const pipe_::Filter*> stages;
    std::string error;
  };
  // The name in front is that of the stage that refuses, not of the one before it: upper is named
  // for following table. In the last case the first json accepts the text and the second meets a
  // value that is no longer text.
  const Case cases[] = {
      {"5", stages({"json"}), "json: not a JSON array of objects (or of arrays)"},
      {"a,b", stages({"table"}),
       "table: input is not JSON, TSV or CSV (tried CSV: needs 2+ rows of the same 2+ columns)"},
      {"a,b\nc,d", stages({"csv", "lines"}), "lines: expects text"},
      {"a,b\nc,d", stages({"table", "upper"}), "upper: comes after a final stage"},
      {"[1]", stages({"trim", "json", "json"}), "json: expects text"},
  };
  for (const auto& c : cases) {
    auto out = pipe_::run(c.input, c.stages);
    ASSERT_FALSE(out.ok()) << c.error;
    EXPECT_EQ(out.error(), c.error);
  }
}

TEST(RunPipe, MarkdownPastedAsRichText) {
  auto out = pipe_::run("# T", stages({"md"}));
  ASSERT_TRUE(out.ok());
  // The source is a single line, yet Markdown is pasted. std::get throws if the piece were a plain
  // string, which fails the test.
  const auto& p = *std::get<Rich>(*out);
  EXPECT_EQ(p.plain, "# T");
  EXPECT_EQ(p.rtf, RTF_HEADER + "{\\b\\fs36 T}\\par }");
  EXPECT_NE(p.html->find("<h1>T</h1>"), std::string::npos);
  EXPECT_FALSE(p.tsv || p.png || p.svg || p.excalidraw);
}

// Line breaks in cells reach the HTML as <br>, which raw HTML passing through keeps.
TEST(RunPipe, RowsAsMarkdownKeepLineBreaksInCells) {
  // The quoted cell holds a real line feed, which csv keeps and md then writes as a br tag.
  auto out = pipe_::run("a|b,c\n\"1\n2\",x", stages({"csv", "md"}));
  ASSERT_TRUE(out.ok());
  const auto& p = *std::get<Rich>(*out);
  EXPECT_EQ(p.plain, "| a\\|b | c |\n| --- | --- |\n| 1<br>2 | x |");
  // The backslash belongs to the Markdown source only; the parsed cell has the bare pipe again.
  EXPECT_NE(p.html->find("<th>a|b</th>"), std::string::npos) << *p.html;
  EXPECT_NE(p.html->find("<td>1<br>2</td>"), std::string::npos) << *p.html;
  // RTF drops inline HTML and runs table cells together, so the cells "a|b", "c", "12" and "x" end
  // up side by side with the break gone.
  EXPECT_EQ(p.rtf, RTF_HEADER + "a|bc12x}");
}

TEST(RunPipe, RowsPastedAsTableWithDrawing) {
  // Rows left at the end of a pipe are rendered like a table, so csv alone gives the same kinds of
  // output. A size of 1 below marks that unsorted run.
  for (auto names : {stages({"csv", "sort", "table"}), stages({"csv"})}) {
    auto out = pipe_::run("name,age\nbob,3\nal,4", names);
    ASSERT_TRUE(out.ok());
    const auto& p = *std::get<Rich>(*out);
    EXPECT_EQ(p.tsv, names.size() == 1 ? "name\tage\nbob\t3\nal\t4\n" : "name\tage\nal\t4\nbob\t3\n");
    EXPECT_EQ(p.plain, p.tsv);
    EXPECT_TRUE(p.html->ends_with("<tr><th>name</th><th>age</th></tr>" +
                                  std::string(names.size() == 1 ? "<tr><td>bob</td><td>3</td></tr>"
                                                                "<tr><td>al</td><td>4</td></tr>"
                                                              : "<tr><td>al</td><td>4</td></tr>"
                                                                "<tr><td>bob</td><td>3</td></tr>") +
                                  "</table></div>"));
    EXPECT_TRUE(p.rtf->starts_with(RTF_HEADER + "\\trowd\\cellx2000\\cellx4000 {\\b name}\\cell "));
    EXPECT_FALSE(p.png || p.svg);
    ASSERT_TRUE(p.excalidraw.has_value());
    const std::string& drawing = *p.excalidraw;
    EXPECT_TRUE(drawing.starts_with("{\"elements\":[")) << drawing;
    EXPECT_TRUE(drawing.ends_with("],\"files\":{},\"type\":\"excalidraw/clipboard\"}"));
    // Six cells: six boxes, the two of the header filled.
    EXPECT_NE(drawing.find("\"id\":\"qm-n5\""), std::string::npos);
    // The ids count from 0: n5 is the sixth box, and the absence of n6 means there is no seventh.
    EXPECT_EQ(drawing.find("\"id\":\"qm-n6\""), std::string::npos);
    std::size_t fills = 0;
    // The step moves past each hit; searching again from the hit itself would find it forever.
    for (std::size_t at = 0; (at = drawing.find("\"backgroundColor\":\"#e9ecef\"", at)) != std::string::npos; ++at)
      ++fills;
    EXPECT_EQ(fills, 2u);
  }
}

TEST(RunPipe, DrawingUpTo2000Cells) {
  // Builds rows of 50 filled cells, so 40 rows make exactly 2000 and 41 make 2050.
  auto grid = [](int rows) {
    std::string text;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 50; ++c) text += c == 0 ? "x" : ",x";
      text += "\n";
    }
    return text;
  };
  auto at_limit = pipe_::run(grid(40), stages({"table"}));
  ASSERT_TRUE(at_limit.ok());
  EXPECT_TRUE(std::get<Rich>(*at_limit)->excalidraw.has_value());
  auto over = pipe_::run(grid(41), stages({"table"}));
  ASSERT_TRUE(over.ok());
  EXPECT_FALSE(std::get<Rich>(*over)->excalidraw.has_value());
  // Past the limit only the drawing is left out; the table itself is still pasted.
  EXPECT_TRUE(std::get<Rich>(*over)->html.has_value());
}

// The drawing is gated on the cells present in all rows, not on rows times the widest row; a
// ragged table whose padded grid of empty boxes passes 20,000 is still pasted without one.
TEST(RunPipe, DrawingCountsCellsPresent) {
  // A header of `width` cells over `short_rows` rows of one cell each.
  auto ragged = [](int width, int short_rows) {
    // One comma fewer than the width gives that many empty cells, and empty cells count as
    // present.
    std::string text(static_cast<std::size_t>(width - 1), ',');
    text += "\n";
    for (int r = 0; r < short_rows; ++r) text += "x\n";
    return text;
  };
  struct Case { int width; int short_rows; bool drawn; };
  // The header adds one row to the grid: {100, 190} has 100 + 190 cells present but 191 × 100
  // boxes. The two undrawn cases each break a different limit, the fourth the count of cells and
  // the fifth the size of the grid.
  const Case cases[] = {
      {100, 30, true},     // 130 cells present, a grid of 3100
      {100, 190, true},    // 290 cells, a grid of 19,100
      {10, 1990, true},    // 2000 cells, a grid of 19,910
      {10, 1991, false},   // 2001 cells
      {1000, 1000, false}, // 2000 cells, but a grid of 1,001,000 boxes
  };
  for (const Case& c : cases) {
    auto got = pipe_::run(ragged(c.width, c.short_rows), stages({"csv"}));
    ASSERT_TRUE(got.ok()) << c.width << "x" << c.short_rows;
    EXPECT_EQ(std::get<Rich>(*got)->excalidraw.has_value(), c.drawn) << c.width << "x" << c.short_rows;
    EXPECT_TRUE(std::get<Rich>(*got)->html.has_value());
  }
}

// Rows are written padded to the widest row. A wide header over many short rows is a huge grid from
// a few kilobytes, refused before anything is rendered; the same grid one row smaller is rendered.
TEST(RunPipe, PaddedGridOverTwoMillionCellsRefused) {
  auto ragged = [](int short_rows) {
    std::string text(1999, ',');
    text += "\n";
    // Numbering the rows keeps them distinct, so the uniq stage below removes none and the table
    // still has 1001 rows.
    for (int r = 0; r < short_rows; ++r) text += std::to_string(r) + "\n";
    return text;
  };
  struct Case {
    std::vector<const pipe_::Filter*> stages;
    std::string error;
  };
  // Reading such rows and passing them through uniq succeeds. The refusal comes where they would
  // be padded, so it names the last stage in each of these pipes.
  const Case cases[] = {
      {stages({"csv"}), "csv: table of 1001 rows by 2000 columns is too large (at most 2000000 cells)"},
      {stages({"csv", "uniq", "table"}),
       "table: table of 1001 rows by 2000 columns is too large (at most 2000000 cells)"},
      {stages({"csv", "md"}), "md: table of 1001 rows by 2000 columns is too large (at most 2000000 cells)"},
  };
  std::string over = ragged(1000);
  for (const auto& c : cases) {
    auto out = pipe_::run(over, c.stages);
    ASSERT_FALSE(out.ok()) << c.error;
    EXPECT_EQ(out.error(), c.error);
  }
  // With the header this is 1000 rows by 2000 columns, exactly 2000000 cells, which is still
  // allowed. The 2999 cells present are too many for a drawing.
  auto at_limit = pipe_::run(ragged(999), stages({"csv"}));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  EXPECT_FALSE(std::get<Rich>(*at_limit)->excalidraw.has_value());
}

}  // namespace
