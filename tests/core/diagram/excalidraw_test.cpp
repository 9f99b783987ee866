/*
 * Checks the JSON written for a laid-out graph: element order, ids, seeds, bindings, colours and
 * coordinates. Some tests start from Mermaid source, whose parser also places the nodes, so their
 * expected numbers rest on the layout's sizes and gaps; others build the graph by hand to fix the
 * boxes and colours. Nodes come first in the element array, each followed by its text, and edges
 * come after them, so node i is at index 2i and its text at 2i + 1. Raw text is compared where
 * number format or escaping matters, parsed JSON elsewhere.
 */
#include "core/diagram/excalidraw.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

#include "core/diagram/mermaid.h"

namespace {

using diagram::NodeShape;
using Json = nlohmann::json;

// ASSERT macros need a void function, so a parse failure is recorded with EXPECT and an empty
// array is returned. Callers that index it in a non-const Json get nulls, because nlohmann grows
// the array, and their comparisons fail without reading out of range.
Json elements_of(const std::string& source) {
  auto g = diagram::parse_mermaid("mermaid", source);
  EXPECT_TRUE(g.ok()) << source;
  if (!g.ok()) return Json::array();
  return Json::parse(diagram::to_excalidraw(*g))["elements"];
}

// Sets the box by hand, since new_node leaves it at zero and no layout runs afterwards. The id is
// "n" for every node; that does no harm, as edges refer to nodes by index and element ids are
// built from the index too.
diagram::Node box(NodeShape shape, double x, double y, double w, double h, std::string label) {
  auto n = diagram::new_node("n", std::move(label), shape);
  n.x = x;
  n.y = y;
  n.width = w;
  n.height = h;
  return n;
}

TEST(Excalidraw, OneNodeExactly) {
  // The node at (20,20), 120×64; its text "A" is 12 wide, centred on (80,52): x 74, y 39.5.
  auto g = diagram::parse_mermaid("mermaid", "graph\nA");
  ASSERT_TRUE(g.ok());
  // Comparing the whole string also pins the key order and the number format: sizes and positions
  // carry a decimal (120.0), while opacity and seeds are integers. The text height of 25.0 is the
  // font size 20 × the line height 1.25.
  EXPECT_EQ(diagram::to_excalidraw(*g),
            R"({"elements":[)"
            R"({"angle":0,"backgroundColor":"transparent","boundElements":[{"id":"qm-n0t","type":"text"}],)"
            R"("fillStyle":"solid","frameId":null,"groupIds":[],"height":64.0,"id":"qm-n0","isDeleted":false,)"
            R"("link":null,"locked":false,"opacity":100,"roughness":1,"roundness":null,"seed":1007,)"
            R"("strokeColor":"#1e1e1e","strokeStyle":"solid","strokeWidth":2,"type":"rectangle","updated":1,)"
            R"("version":1,"versionNonce":1007,"width":120.0,"x":20.0,"y":20.0},)"
            R"({"angle":0,"autoResize":true,"backgroundColor":"transparent","boundElements":[],"containerId":"qm-n0",)"
            R"("fillStyle":"solid","fontFamily":1,"fontSize":20.0,"frameId":null,"groupIds":[],"height":25.0,)"
            R"("id":"qm-n0t","isDeleted":false,"lineHeight":1.25,"link":null,"locked":false,"opacity":100,)"
            R"("originalText":"A","roughness":1,"roundness":null,"seed":1014,"strokeColor":"#1e1e1e",)"
            R"("strokeStyle":"solid","strokeWidth":2,"text":"A","textAlign":"center","type":"text","updated":1,)"
            R"("version":1,"versionNonce":1014,"verticalAlign":"middle","width":12.0,"x":74.0,"y":39.5})"
            R"(],"files":{},"type":"excalidraw/clipboard"})");
}

TEST(Excalidraw, SeedsAndElementOrder) {
  // ids and seeds run in element order and must have the same length. Since edges are written last
  // but take their seeds first, the smallest seeds stand at the end of each list.
  struct Case {
    const char* source;
    std::vector<std::string> ids;
    std::vector<long long> seeds;
  };
  const Case cases[] = {
      // Edges take seeds first (c + 7, or c + 7 and c + 14 with a label), nodes after.
      {"graph\nA --> B", {"qm-n0", "qm-n0t", "qm-n1", "qm-n1t", "qm-e0"}, {1014, 1021, 1028, 1035, 1007}},
      {"graph\nA -->|yes| B",
       {"qm-n0", "qm-n0t", "qm-n1", "qm-n1t", "qm-e0", "qm-e0t"},
       {1021, 1028, 1035, 1042, 1007, 1014}},
      // Unlabelled (c: 1000 → 1007), labelled (1014, 1021; c → 1021), unlabelled (1028; c → 1028).
      {"graph\nA --> B -->|x| C --- A",
       {"qm-n0", "qm-n0t", "qm-n1", "qm-n1t", "qm-n2", "qm-n2t", "qm-e0", "qm-e1", "qm-e1t", "qm-e2"},
       {1035, 1042, 1049, 1056, 1063, 1070, 1007, 1014, 1021, 1028}},
  };
  for (const auto& c : cases) {
    Json elements = elements_of(c.source);
    // A size mismatch stops the test here, before elements[i] could grow the array with nulls.
    ASSERT_EQ(elements.size(), c.ids.size()) << c.source;
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      EXPECT_EQ(elements[i]["id"], c.ids[i]) << c.source << " #" << i;
      EXPECT_EQ(elements[i]["seed"], c.seeds[i]) << c.source << " #" << i;
      EXPECT_EQ(elements[i]["versionNonce"], c.seeds[i]) << c.source << " #" << i;
    }
  }
}

TEST(Excalidraw, ArrowsBindTheirNodes) {
  // A over B: the arrow starts on A's bottom (80, 84) and ends on B's top (80, 204); its label is
  // centred on the midpoint (80, 144): "yes" is 36 wide, so x 62, y 131.5.
  Json e = elements_of("graph TD\nA -->|yes| B");
  Json arrow = e[4];
  // Comparing parsed values ignores key order and treats 0 and 0.0 as equal, so this checks
  // content and not formatting.
  EXPECT_EQ(arrow, Json::parse(R"({"angle":0,"backgroundColor":"transparent",
      "boundElements":[{"id":"qm-e0t","type":"text"}],"endArrowhead":"arrow",
      "endBinding":{"elementId":"qm-n1","focus":0,"gap":1},"fillStyle":"solid","frameId":null,"groupIds":[],
      "height":120.0,"id":"qm-e0","isDeleted":false,"lastCommittedPoint":null,"link":null,"locked":false,
      "opacity":100,"points":[[0.0,0.0],[0.0,120.0]],"roughness":1,"roundness":{"type":2},"seed":1007,
      "startArrowhead":null,"startBinding":{"elementId":"qm-n0","focus":0,"gap":1},"strokeColor":"#1e1e1e",
      "strokeStyle":"solid","strokeWidth":2,"type":"arrow","updated":1,"version":1,"versionNonce":1007,
      "width":0.0,"x":80.0,"y":84.0})"));
  Json label = e[5];
  EXPECT_EQ(label["containerId"], "qm-e0");
  EXPECT_EQ(label["text"], "yes");
  EXPECT_EQ(label["x"], 62.0);
  EXPECT_EQ(label["y"], 131.5);
  EXPECT_EQ(label["width"], 36.0);
  EXPECT_EQ(label["strokeColor"], "#1e1e1e");

  // The binding is kept on both sides: the arrow names its two nodes, and each node lists the
  // arrow after its own text.
  EXPECT_EQ(e[0]["boundElements"], Json::parse(R"([{"id":"qm-n0t","type":"text"},{"id":"qm-e0","type":"arrow"}])"));
  EXPECT_EQ(e[2]["boundElements"], Json::parse(R"([{"id":"qm-n1t","type":"text"},{"id":"qm-e0","type":"arrow"}])"));
}

TEST(Excalidraw, ArrowGeometryAndHeads) {
  // Right to left: A at (260,20) starts on its left side (260, 52), B at (20,20) ends on its right
  // (140, 52); width and height are absolute, the points keep the sign.
  Json e = elements_of("graph RL\nA --- B");
  Json arrow = e[4];
  EXPECT_EQ(arrow["x"], 260.0);
  EXPECT_EQ(arrow["y"], 52.0);
  EXPECT_EQ(arrow["width"], 120.0);
  EXPECT_EQ(arrow["height"], 0.0);
  // The end point is relative to the arrow's start: 140 − 260 = −120. Taking the absolute width
  // here would point the arrow away from B.
  EXPECT_EQ(arrow["points"], Json::parse("[[0.0,0.0],[-120.0,0.0]]"));
  EXPECT_EQ(arrow["endArrowhead"], nullptr);
  EXPECT_EQ(arrow["startBinding"]["elementId"], "qm-n0");
  EXPECT_EQ(arrow["endBinding"]["elementId"], "qm-n1");
  EXPECT_FALSE(arrow.contains("text"));
}

// Each end of an edge adds an entry to its node, so a loop adds two. Both end points fall on the
// node's centre, (20 + 60, 20 + 32) = (80, 52), which leaves an arrow of zero length.
TEST(Excalidraw, EdgeToItselfIsListedTwice) {
  Json e = elements_of("graph\nA --> A");
  EXPECT_EQ(e[0]["boundElements"],
            Json::parse(R"([{"id":"qm-n0t","type":"text"},{"id":"qm-e0","type":"arrow"},{"id":"qm-e0","type":"arrow"}])"));
  EXPECT_EQ(e[2]["x"], 80.0);
  EXPECT_EQ(e[2]["y"], 52.0);
  EXPECT_EQ(e[2]["points"], Json::parse("[[0.0,0.0],[0.0,0.0]]"));
}

TEST(Excalidraw, NodeKindsAndColours) {
  struct Case {
    diagram::Node node;
    const char* type;
    Json roundness;
    const char* stroke;
    const char* background;
    const char* text_colour;
  };
  // A null argument leaves that colour unset, so the exporter's default is what gets tested.
  auto coloured = [](diagram::Node n, const char* stroke, const char* fill, const char* color) {
    if (stroke) n.stroke = stroke;
    if (fill) n.fill = fill;
    if (color) n.color = color;
    return n;
  };
  // Text takes the node's color, then its stroke, then #1e1e1e: stroke "red" alone gives red text,
  // and adding color "blue" gives blue text inside a red outline. It does not work the other way:
  // color without stroke leaves the outline at #1e1e1e. A fill colours the shape and not its text
  // element.
  const Case cases[] = {
      {box(NodeShape::Rect, 20, 20, 120, 64, "r"), "rectangle", nullptr, "#1e1e1e", "transparent", "#1e1e1e"},
      {box(NodeShape::Rounded, 20, 20, 120, 64, "r"), "rectangle", Json{{"type", 3}}, "#1e1e1e", "transparent", "#1e1e1e"},
      {box(NodeShape::Circle, 20, 20, 90, 90, "c"), "ellipse", nullptr, "#1e1e1e", "transparent", "#1e1e1e"},
      {box(NodeShape::Diamond, 20, 20, 83.2, 100, "d"), "diamond", nullptr, "#1e1e1e", "transparent", "#1e1e1e"},
      {coloured(box(NodeShape::Rect, 20, 20, 120, 64, "s"), "red", "#eee", nullptr), "rectangle", nullptr, "red", "#eee", "red"},
      {coloured(box(NodeShape::Rect, 20, 20, 120, 64, "s"), "red", nullptr, "blue"), "rectangle", nullptr, "red", "transparent", "blue"},
      {coloured(box(NodeShape::Circle, 20, 20, 90, 90, "s"), nullptr, "#abc", "blue"), "ellipse", nullptr, "#1e1e1e", "#abc", "blue"},
  };
  for (const auto& c : cases) {
    diagram::Graph g{{c.node}, {}, 200, 200};
    Json e = Json::parse(diagram::to_excalidraw(g))["elements"];
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["type"], c.type);
    EXPECT_EQ(e[0]["roundness"], c.roundness);
    EXPECT_EQ(e[0]["strokeColor"], c.stroke);
    EXPECT_EQ(e[0]["backgroundColor"], c.background);
    EXPECT_EQ(e[1]["strokeColor"], c.text_colour);
    EXPECT_EQ(e[1]["containerId"], "qm-n0");
    EXPECT_EQ(e[1]["backgroundColor"], "transparent");
  }
}

TEST(Excalidraw, ArrowNodeIsALine) {
  // A 160×50 arrow at (20,20) with fill: the line sits at 20+50−8 = 62 with height 0 (an integer);
  // its label "Go" (24 wide) is free, centred on (100, 34): x 88, y 21.5.
  auto n = box(NodeShape::Arrow, 20, 20, 160, 50, "Go");
  n.fill = "#eee";
  diagram::Graph g{{n}, {}, 200, 90};
  std::string text = diagram::to_excalidraw(g);
  // The integer 0 can only be seen in the raw text, since parsed JSON would also accept 0.0.
  EXPECT_NE(text.find(R"("height":0,"id":"qm-n0")"), std::string::npos) << text;
  Json e = Json::parse(text)["elements"];
  EXPECT_EQ(e[0]["type"], "arrow");
  EXPECT_EQ(e[0]["x"], 20.0);
  EXPECT_EQ(e[0]["y"], 62.0);
  EXPECT_EQ(e[0]["width"], 160.0);
  EXPECT_EQ(e[0]["points"], Json::parse("[[0.0,0.0],[160.0,0.0]]"));
  EXPECT_EQ(e[0]["startArrowhead"], nullptr);
  EXPECT_EQ(e[0]["endArrowhead"], "arrow");
  EXPECT_EQ(e[0]["startBinding"], nullptr);
  EXPECT_EQ(e[0]["endBinding"], nullptr);
  EXPECT_EQ(e[0]["lastCommittedPoint"], nullptr);
  EXPECT_EQ(e[0]["boundElements"], Json::array());
  EXPECT_EQ(e[0]["backgroundColor"], "#eee");
  EXPECT_EQ(e[1]["containerId"], nullptr);
  EXPECT_EQ(e[1]["x"], 88.0);
  EXPECT_EQ(e[1]["y"], 21.5);
}

// The edge runs from the arrow node to the rectangle. Only the rectangle lists it; the arrow
// node's list stays empty, without even its own text, which is free.
TEST(Excalidraw, ArrowNodesAreNotBoundToEdges) {
  diagram::Graph g{{box(NodeShape::Arrow, 20, 20, 160, 50, "a"), box(NodeShape::Rect, 20, 200, 120, 64, "b")},
                   {{"", 0, 1, true}},
                   300,
                   300};
  Json e = Json::parse(diagram::to_excalidraw(g))["elements"];
  EXPECT_EQ(e[0]["boundElements"], Json::array());
  EXPECT_EQ(e[2]["boundElements"], Json::parse(R"([{"id":"qm-n1t","type":"text"},{"id":"qm-e0","type":"arrow"}])"));
}

// é takes two bytes but counts once, so the width is 4 × 12 = 48. The y is 30 − 25 / 2 = 17.5. In
// the output é stays as it is, while the quote, newline and backslash are escaped.
TEST(Excalidraw, TextsAreEscapedAndCountedByCharacter) {
  // "é\"\n\\" is 4 characters: 48 wide, x = 60 − 24 = 36.
  auto j = diagram::excalidraw_text("t", std::nullopt, "\xc3\xa9\"\n\\", 60, 30, 5);
  std::string text = json::write(j);
  EXPECT_NE(text.find(R"("text":"é\"\n\\")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("width":48.0,"x":36.0,"y":17.5})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("containerId":null)"), std::string::npos) << text;
}

// JSON has no infinity, so x becomes null and the rest of the element is still written. A zero
// width passed in as a double prints as 0.0, unlike the integer height of an arrow node.
TEST(Excalidraw, NonFiniteCoordinatesAreNull) {
  auto e = diagram::excalidraw_element("x", "rectangle", 1, std::numeric_limits<double>::infinity(), 2.5, 0, 1);
  std::string text = json::write(e);
  EXPECT_NE(text.find(R"("height":1.0)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("width":0.0,"x":null,"y":2.5})"), std::string::npos) << text;
}

}  // namespace
