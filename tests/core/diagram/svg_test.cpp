#include "core/diagram/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/diagram/layout.h"
#include "core/diagram/mermaid.h"

namespace {

using diagram::NodeShape;

diagram::Node box(NodeShape shape, double x, double y, double w, double h, std::string label = "") {
  auto n = diagram::new_node("n", std::move(label), shape);
  n.x = x;
  n.y = y;
  n.width = w;
  n.height = h;
  return n;
}

// The nodes' part of the picture: between the edges' group and the labels' group.
std::string shapes_of(const std::string& svg) {
  auto start = svg.find("stroke-width=\"2\">") + 17;
  return svg.substr(start, svg.find("</g>") - start);
}

std::string texts_of(const std::string& svg) {
  auto start = svg.find("dominant-baseline=\"central\">") + 28;
  return svg.substr(start, svg.rfind("</g>") - start);
}

TEST(Svg, TwoBoxesOneArrow) {
  // A at (20,20), B at (20,204), both 120×64. Centres (80,52) and (80,236); the line runs from A's
  // bottom (52+32) to B's top (236−32). The head: base 204−14 = 190, corners 80 ∓ 6.
  auto g = diagram::parse_mermaid("mermaid", "graph TD\nA --> B");
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(diagram::to_svg(*g),
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="288" viewBox="0 0 160 288">)"
            R"(<rect width="160" height="288" fill="#ffffff"/>)"
            R"(<g fill="none" stroke="#1e1e1e" stroke-width="2">)"
            R"(<line x1="80.0" y1="84.0" x2="80.0" y2="204.0"/>)"
            R"(<polygon points="80.0,204.0 74.0,190.0 86.0,190.0" fill="#1e1e1e" stroke="#1e1e1e"/>)"
            R"(<rect x="20.0" y="20.0" width="120.0" height="64.0" rx="4" stroke="#1e1e1e" fill="none"/>)"
            R"(<rect x="20.0" y="204.0" width="120.0" height="64.0" rx="4" stroke="#1e1e1e" fill="none"/>)"
            R"(</g><g font-family="Helvetica, Arial, sans-serif" font-size="20" fill="#1e1e1e" text-anchor="middle" dominant-baseline="central">)"
            R"(<text x="80.0" y="52.0" fill="#1e1e1e">A</text>)"
            R"(<text x="80.0" y="236.0" fill="#1e1e1e">B</text>)"
            R"(</g></svg>)");
}

TEST(Svg, EdgesWithoutHeadsAndWithLabels) {
  // Left to right: A at (20,20), B at (260,20); centres (80,52) and (320,52). The label sits at the
  // midpoint of the centres, 14 higher: (200, 38).
  auto g = diagram::parse_mermaid("mermaid", "graph LR\nA ---|a < b| B");
  ASSERT_TRUE(g.ok());
  std::string svg = diagram::to_svg(*g);
  EXPECT_NE(svg.find(R"(<line x1="140.0" y1="52.0" x2="260.0" y2="52.0"/><rect )"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("<polygon"), std::string::npos);
  EXPECT_NE(svg.find(R"(<text x="200.0" y="38.0" font-size="16">a &lt; b</text></g></svg>)"), std::string::npos) << svg;
}

TEST(Svg, EdgeEndsOnEachShapesBorder) {
  // From a 100×50 box centred on (50,25) to a node centred on (200,175): the direction is
  // (1,1)/√2, so the line leaves the box at its bottom (t = 25√2) at (75, 50).
  // Circle of radius 50: ends 50/√2 = 35.36 short, at (164.6, 139.6).
  // Diamond 200×100: t = 1/(0.7071/100 + 0.7071/50) = 47.14, ends at 200 − 33.33 = (166.7, 141.7).
  // Box 200×100: t = min(100, 50)·√2, ends at its corner (150, 125).
  struct Case { diagram::Node to; const char* line; };
  const Case cases[] = {
      {box(NodeShape::Circle, 150, 125, 100, 100), R"(<line x1="75.0" y1="50.0" x2="164.6" y2="139.6"/>)"},
      {box(NodeShape::Diamond, 100, 125, 200, 100), R"(<line x1="75.0" y1="50.0" x2="166.7" y2="141.7"/>)"},
      {box(NodeShape::Rect, 100, 125, 200, 100), R"(<line x1="75.0" y1="50.0" x2="150.0" y2="125.0"/>)"},
      {box(NodeShape::Arrow, 100, 125, 200, 100), R"(<line x1="75.0" y1="50.0" x2="150.0" y2="125.0"/>)"},
  };
  for (const auto& c : cases) {
    diagram::Graph g{{box(NodeShape::Rect, 0, 0, 100, 50), c.to}, {{"", 0, 1, false}}, 400, 400};
    EXPECT_NE(diagram::to_svg(g).find(c.line), std::string::npos) << c.line << "\n" << diagram::to_svg(g);
  }
}

TEST(Svg, EdgeToItselfIsALineOfLengthZero) {
  for (NodeShape shape : {NodeShape::Rect, NodeShape::Circle, NodeShape::Diamond}) {
    diagram::Graph g{{box(shape, 20, 20, 120, 64)}, {{"", 0, 0, true}}, 160, 104};
    std::string svg = diagram::to_svg(g);
    EXPECT_NE(svg.find(R"(<line x1="80.0" y1="52.0" x2="80.0" y2="52.0"/>)"
                       R"(<polygon points="80.0,52.0 80.0,52.0 80.0,52.0" fill="#1e1e1e" stroke="#1e1e1e"/>)"),
              std::string::npos)
        << svg;
  }
}

TEST(Svg, NodeElements) {
  struct Case { diagram::Node node; const char* shape; const char* text; };
  auto coloured = [](diagram::Node n, const char* stroke, const char* fill, const char* color) {
    if (stroke) n.stroke = stroke;
    if (fill) n.fill = fill;
    if (color) n.color = color;
    return n;
  };
  const Case cases[] = {
      {box(NodeShape::Rect, 20, 20, 120, 64, "A"),
       R"(<rect x="20.0" y="20.0" width="120.0" height="64.0" rx="4" stroke="#1e1e1e" fill="none"/>)",
       R"(<text x="80.0" y="52.0" fill="#1e1e1e">A</text>)"},
      {box(NodeShape::Rounded, 20, 20, 120, 64, "R"),
       R"(<rect x="20.0" y="20.0" width="120.0" height="64.0" rx="16" stroke="#1e1e1e" fill="none"/>)",
       R"(<text x="80.0" y="52.0" fill="#1e1e1e">R</text>)"},
      {box(NodeShape::Circle, 20, 20, 90, 90, "Hi"),
       R"(<circle cx="65.0" cy="65.0" r="45.0" stroke="#1e1e1e" fill="none"/>)",
       R"(<text x="65.0" y="65.0" fill="#1e1e1e">Hi</text>)"},
      // Points: (20+41.6, 20), (20+83.2, 70), (61.6, 120), (20, 70).
      {box(NodeShape::Diamond, 20, 20, 83.2, 100, "D"),
       R"(<polygon points="61.6,20.0 103.2,70.0 61.6,120.0 20.0,70.0" stroke="#1e1e1e" fill="none"/>)",
       R"(<text x="61.6" y="70.0" fill="#1e1e1e">D</text>)"},
      // Shaft at 20+50−8 = 62 from 20 to 20+160−12 = 168; head tip at 180, base 166, corners 62 ± 6.
      // The fill is not used; the label stands at 20+14 = 34.
      {coloured(box(NodeShape::Arrow, 20, 20, 160, 50, "Go"), nullptr, "#ff0", nullptr),
       R"(<line x1="20.0" y1="62.0" x2="168.0" y2="62.0" stroke="#1e1e1e" stroke-width="3"/>)"
       R"(<polygon points="180.0,62.0 166.0,68.0 166.0,56.0" fill="#1e1e1e" stroke="#1e1e1e"/>)",
       R"(<text x="100.0" y="34.0" fill="#1e1e1e">Go</text>)"},
      {coloured(box(NodeShape::Rect, 20, 20, 120, 64, "s"), "red", "#eee", nullptr),
       R"(<rect x="20.0" y="20.0" width="120.0" height="64.0" rx="4" stroke="red" fill="#eee"/>)",
       R"(<text x="80.0" y="52.0" fill="red">s</text>)"},
      {coloured(box(NodeShape::Rect, 20, 20, 120, 64, "c"), "red", nullptr, "blue"),
       R"(<rect x="20.0" y="20.0" width="120.0" height="64.0" rx="4" stroke="red" fill="none"/>)",
       R"(<text x="80.0" y="52.0" fill="blue">c</text>)"},
      {coloured(box(NodeShape::Rect, 20, 20, 120, 64, "c"), nullptr, nullptr, "blue"),
       R"(<rect x="20.0" y="20.0" width="120.0" height="64.0" rx="4" stroke="#1e1e1e" fill="none"/>)",
       R"(<text x="80.0" y="52.0" fill="blue">c</text>)"},
      {coloured(box(NodeShape::Arrow, 0, 0, 160, 50, ""), "a\"b", nullptr, nullptr),
       R"(<line x1="0.0" y1="42.0" x2="148.0" y2="42.0" stroke="a&quot;b" stroke-width="3"/>)"
       R"(<polygon points="160.0,42.0 146.0,48.0 146.0,36.0" fill="a&quot;b" stroke="a&quot;b"/>)",
       R"(<text x="80.0" y="14.0" fill="a&quot;b"></text>)"},
      {box(NodeShape::Rect, 0, 0, 100, 60, "Tom & \"Jerry\" <'s>"),
       R"(<rect x="0.0" y="0.0" width="100.0" height="60.0" rx="4" stroke="#1e1e1e" fill="none"/>)",
       R"(<text x="50.0" y="30.0" fill="#1e1e1e">Tom &amp; &quot;Jerry&quot; &lt;'s&gt;</text>)"},
  };
  for (const auto& c : cases) {
    diagram::Graph g{{c.node}, {}, 200, 200};
    std::string svg = diagram::to_svg(g);
    EXPECT_EQ(shapes_of(svg), c.shape);
    EXPECT_EQ(texts_of(svg), c.text);
  }
}

TEST(Svg, Numbers) {
  // One decimal from the exact binary value, ties to even: 12.25 is exact and goes down to 12.2;
  // 12.35 is stored just below and goes to 12.3; 0.05 is stored just above and goes to 0.1.
  // The size is rounded up: 340.2 → 341, 100.0 stays 100.
  diagram::Graph g{{box(NodeShape::Rect, 12.25, 12.35, 0.05, 99.95)}, {}, 340.2, 100};
  std::string svg = diagram::to_svg(g);
  EXPECT_EQ(svg.substr(0, svg.find("<g ")),
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="341" height="100" viewBox="0 0 341 100">)"
            R"(<rect width="341" height="100" fill="#ffffff"/>)");
  EXPECT_EQ(shapes_of(svg), R"(<rect x="12.2" y="12.3" width="0.1" height="100.0" rx="4" stroke="#1e1e1e" fill="none"/>)");
}

TEST(Svg, ArrowHead) {
  struct Case { diagram::Point from, to; const char* colour; const char* out; };
  const Case cases[] = {
      // Pointing right: base at 100−14 = 86, corners 50 ± 6.
      {{0, 50}, {100, 50}, "#1e1e1e", R"(<polygon points="100.0,50.0 86.0,56.0 86.0,44.0" fill="#1e1e1e" stroke="#1e1e1e"/>)"},
      // Pointing up and left along (−0.6, −0.8) over a distance of 50: base (0+8.4, 0+11.2);
      // (−uy, ux) = (0.8, −0.6): corners (13.2, 7.6) and (3.6, 14.8).
      {{30, 40}, {0, 0}, "<x>", R"(<polygon points="0.0,0.0 13.2,7.6 3.6,14.8" fill="&lt;x&gt;" stroke="&lt;x&gt;"/>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(diagram::svg_arrow(c.colour, c.from, c.to), c.out);
}

}  // namespace
