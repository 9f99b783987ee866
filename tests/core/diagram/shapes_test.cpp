/*
 * Turns shape names, labels, colours and sizes into one-node graphs and checks the node, the
 * drawing around it and the error for other names. The same kind of arguments then go through
 * shape_piece, whose SVG and Excalidraw texts are searched for fragments that follow from the
 * node's box. Two smaller tests cover copying colours into a node and cutting text into words. No
 * state is shared, so the tests can run in any order.
 */
#include "core/diagram/shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagram/excalidraw.h"
#include "core/diagram/svg.h"

namespace {

using diagram::NodeShape;

TEST(ShapeGraph, SizesAndDrawing) {
  struct Case {
    const char* name;
    const char* label;
    std::optional<diagram::ShapeSize> size;
    NodeShape shape;
    double width, height, drawing_width, drawing_height;
  };
  const Case cases[] = {
      // "Hi": 2×12+40 = 64, a circle is at least 90 across; the drawing is 40 larger.
      {"circle", "Hi", std::nullopt, NodeShape::Circle, 90, 90, 130, 130},
      {"box", "Hi", std::nullopt, NodeShape::Rect, 120, 64, 160, 104},
      {"rect", "Hi", std::nullopt, NodeShape::Rect, 120, 64, 160, 104},
      {"rounded", "", std::nullopt, NodeShape::Rounded, 120, 64, 160, 104},
      {"diamond", "A", std::nullopt, NodeShape::Diamond, 83.2, 100, 123.2, 140},
      {"arrow", "Go", std::nullopt, NodeShape::Arrow, 160, 50, 200, 90},
      // A size replaces the box; a circle takes the width for its height too.
      {"circle", "Hi", diagram::ShapeSize{300, 120}, NodeShape::Circle, 300, 300, 340, 340},
      {"rect", "Hi", diagram::ShapeSize{300, 120}, NodeShape::Rect, 300, 120, 340, 160},
      {"rect", "Hi", diagram::ShapeSize{300, 100}, NodeShape::Rect, 300, 100, 340, 140},
      {"arrow", "a very long label indeed", diagram::ShapeSize{8, 40}, NodeShape::Arrow, 8, 40, 48, 80},
  };
  for (const auto& c : cases) {
    auto g = diagram::shape_graph(c.name, c.label, {}, c.size);
    ASSERT_TRUE(g.ok()) << c.name;
    // An assertion that ends the test, because nodes[0] below would read past the end of an empty
    // list.
    ASSERT_EQ(g->nodes.size(), 1u);
    EXPECT_TRUE(g->edges.empty());
    const auto& n = g->nodes[0];
    EXPECT_EQ(n.id, "s");
    EXPECT_EQ(n.label, c.label);
    EXPECT_EQ(n.shape, c.shape) << c.name;
    // The 20 before the node and the 40 added to the drawing leave 20 on every side: a 300×120
    // rect ends at (320, 140) in a 340×160 drawing.
    EXPECT_EQ(n.x, 20.0) << c.name;
    EXPECT_EQ(n.y, 20.0) << c.name;
    // EXPECT_EQ compares doubles exactly, so the diamond's 83.2 must equal the literal to the last
    // bit.
    EXPECT_EQ(n.width, c.width) << c.name;
    EXPECT_EQ(n.height, c.height) << c.name;
    EXPECT_EQ(g->width, c.drawing_width) << c.name;
    EXPECT_EQ(g->height, c.drawing_height) << c.name;
  }
}

TEST(ShapeGraph, UnknownNames) {
  // Names must match exactly: a capital or a leading space is enough to be refused, and the
  // message quotes the name unchanged.
  for (const char* name : {"Circle", "square", "", " box", "RECT"}) {
    auto g = diagram::shape_graph(name, "x", {}, std::nullopt);
    ASSERT_FALSE(g.ok()) << name;
    EXPECT_EQ(g.error(), std::string("shape: unknown `") + name + "` (circle, rect, rounded, diamond, arrow)");
    auto p = diagram::shape_piece(name, "x", {}, std::nullopt);
    ASSERT_FALSE(p.ok()) << name;
    EXPECT_EQ(p.error(), g.error());
  }
}

TEST(ShapeGraph, ColoursReachTheNode) {
  diagram::ShapeColours colours{"red", "#eee", std::nullopt};
  auto g = diagram::shape_graph("rect", "x", colours, std::nullopt);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->nodes[0].stroke, "red");
  EXPECT_EQ(g->nodes[0].fill, "#eee");
  // A colour left out stays absent in the node; the stroke is not copied into it at this stage.
  EXPECT_EQ(g->nodes[0].color, std::nullopt);
}

TEST(ShapePiece, DrawsSvgAndDrawingOnly) {
  auto p = diagram::shape_piece("rounded", "Hi", {"red", std::nullopt, "blue"}, std::nullopt);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_FALSE(p->plain || p->html || p->rtf || p->tsv || p->png);
  ASSERT_TRUE(p->svg && p->excalidraw);
  // A rounded box 120×64 at (20,20) in a 160×104 drawing, outlined red, labelled blue.
  EXPECT_NE(p->svg->find(R"(width="160" height="104")"), std::string::npos) << *p->svg;
  EXPECT_NE(p->svg->find(R"(<rect x="20.0" y="20.0" width="120.0" height="64.0" rx="16" stroke="red" fill="none"/>)"),
            std::string::npos)
      << *p->svg;
  // The label is centred at 20+120/2 = 80 and 20+64/2 = 52, and its own blue wins over the red
  // outline.
  EXPECT_NE(p->svg->find(R"(<text x="80.0" y="52.0" fill="blue">Hi</text>)"), std::string::npos) << *p->svg;
  EXPECT_NE(p->excalidraw->find(R"("roundness":{"type":3})"), std::string::npos) << *p->excalidraw;
  // This matches only while these four keys stay next to each other in this order.
  EXPECT_NE(p->excalidraw->find(R"("strokeColor":"blue","strokeStyle":"solid","strokeWidth":2,"text":"Hi")"),
            std::string::npos)
      << *p->excalidraw;
}

TEST(ShapePiece, BoxAndRectAreTheSame) {
  auto box = diagram::shape_piece("box", "Hi", {}, std::nullopt);
  auto rect = diagram::shape_piece("rect", "Hi", {}, std::nullopt);
  ASSERT_TRUE(box.ok() && rect.ok());
  // Compares the whole pieces, so anything that varied from call to call in either text would fail
  // here.
  EXPECT_EQ(*box, *rect);
}

TEST(ShapePiece, ArrowLabelStandsAboveTheShaft) {
  // 160×50 at (20,20): the shaft at 20+50−8 = 62, the label at 20+14 = 34.
  auto p = diagram::shape_piece("arrow", "Go", {}, std::nullopt);
  ASSERT_TRUE(p.ok());
  // The shaft stops at 20+160−12 = 168, which leaves the last 12 to the head.
  EXPECT_NE(p->svg->find(R"(<line x1="20.0" y1="62.0" x2="168.0" y2="62.0" stroke="#1e1e1e" stroke-width="3"/>)"),
            std::string::npos)
      << *p->svg;
  EXPECT_NE(p->svg->find(R"(<text x="100.0" y="34.0" fill="#1e1e1e">Go</text>)"), std::string::npos) << *p->svg;
}

TEST(ShapeColours, CloneGivesTheNodeItsOwnCopy) {
  diagram::ShapeColours colours{"red", std::nullopt, "blue"};
  auto node = diagram::new_node("n0", "a", NodeShape::Circle);
  // Set beforehand to show that an absent colour clears the node's old one instead of leaving it.
  node.fill = "stale";
  diagram::clone_colors(colours, node);
  colours.stroke = "green";
  EXPECT_EQ(node.stroke, "red");
  EXPECT_EQ(node.fill, std::nullopt);
  EXPECT_EQ(node.color, "blue");
}

// Runs of separators give no empty words, and text made only of separators gives an empty list.
// Some separators take several bytes in UTF-8, so the cut must respect whole characters, and é
// comes through intact.
TEST(SplitWords, CutsAtWhiteSpaceAndCommas) {
  struct Case { const char* text; std::vector<std::string> words; };
  const Case cases[] = {
      {"a, b  c,,d", {"a", "b", "c", "d"}},
      {" ,, \t,\n ", {}},
      {"", {}},
      {"one two three four", {"one", "two", "three", "four"}},
      // No-break space and ideographic space are white space too; other punctuation stays.
      {"x\xc2\xa0y\xe3\x80\x80z;w", {"x", "y", "z;w"}},
      {"\xc3\xa9t\xc3\xa9,caf\xc3\xa9", {"\xc3\xa9t\xc3\xa9", "caf\xc3\xa9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(diagram::split_words(c.text), c.words) << c.text;
}

}  // namespace
