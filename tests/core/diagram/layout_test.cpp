#include "core/diagram/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using diagram::NodeShape;

diagram::Graph lay(std::vector<diagram::Node> nodes, std::vector<diagram::Edge> edges, bool horizontal = false,
                   bool reversed = false) {
  return diagram::layout(std::move(nodes), std::move(edges), horizontal, reversed);
}

TEST(Layout, NodeSizeFromLabelAndShape) {
  // Text width: characters × 20 × 0.6 + 40.
  struct Case { const char* label; NodeShape shape; double width, height; };
  const Case cases[] = {
      {"A", NodeShape::Rect, 120, 64},                      // 52, below the minimum
      {"", NodeShape::Rect, 120, 64},                       // 40
      {"twenty characters!!!", NodeShape::Rect, 280, 64},  // 20×12+40
      {"twenty characters!!!", NodeShape::Rounded, 280, 64},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", NodeShape::Rect, 160, 64},  // 10 é: 10×12+40
      {"Hi", NodeShape::Circle, 90, 90},                    // 64, below the minimum
      {"Hello world", NodeShape::Circle, 172, 172},         // 11×12+40
      {"A", NodeShape::Diamond, 83.2, 100},                 // 52×1.6, no minimum
      {"A", NodeShape::Arrow, 160, 50},
      {"twenty characters!!!", NodeShape::Arrow, 280, 50},
  };
  for (const auto& c : cases) {
    auto g = lay({diagram::new_node("n", c.label, c.shape)}, {});
    EXPECT_EQ(g.nodes[0].width, c.width) << c.label;
    EXPECT_EQ(g.nodes[0].height, c.height) << c.label;
    EXPECT_EQ(g.nodes[0].x, 20.0) << c.label;
    EXPECT_EQ(g.nodes[0].y, 20.0) << c.label;
    EXPECT_EQ(g.width, c.width + 40) << c.label;
    EXPECT_EQ(g.height, c.height + 40) << c.label;
  }
}

TEST(Layout, LayersAreCentredOnTheWidest) {
  // A over B and C. Layer 1 spans 196 ("thirteen char": 13×12+40) + 80 + 90 (circle) = 366.
  // A: x = (366−120)×0.5+20 = 143. Layer 1 starts at 20+64+120 = 204 and is 90 thick:
  // B at x 20, y 204+(90−64)×0.5 = 217; C at x 20+196+80 = 296, y 204.
  // Drawing: (296+90)+20 = 406 by (204+90)+20 = 314.
  auto g = lay({diagram::new_node("A", "A", NodeShape::Rect), diagram::new_node("B", "thirteen char", NodeShape::Rect),
                diagram::new_node("C", "Hi", NodeShape::Circle)},
               {{"", 0, 1, true}, {"", 0, 2, true}});
  struct Box { double x, y, w, h; };
  const Box boxes[] = {{143, 20, 120, 64}, {20, 217, 196, 64}, {296, 204, 90, 90}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g.nodes[i].x, boxes[i].x) << i;
    EXPECT_EQ(g.nodes[i].y, boxes[i].y) << i;
    EXPECT_EQ(g.nodes[i].width, boxes[i].w) << i;
    EXPECT_EQ(g.nodes[i].height, boxes[i].h) << i;
  }
  EXPECT_EQ(g.width, 406.0);
  EXPECT_EQ(g.height, 314.0);
}

TEST(Layout, HorizontalLayersAreColumns) {
  // Same graph left to right: layer 1 spans the heights 64 + 80 + 90 = 234; A's column is 120
  // wide, so layer 1 starts at x = 20+120+120 = 260 and is 196 thick.
  // A: y = (234−64)×0.5+20 = 105; B: x 260, y 20; C: x 260+(196−90)×0.5 = 313, y 20+64+80 = 164.
  auto g = lay({diagram::new_node("A", "A", NodeShape::Rect), diagram::new_node("B", "thirteen char", NodeShape::Rect),
                diagram::new_node("C", "Hi", NodeShape::Circle)},
               {{"", 0, 1, true}, {"", 0, 2, true}}, true);
  EXPECT_EQ(g.nodes[0].x, 20.0);
  EXPECT_EQ(g.nodes[0].y, 105.0);
  EXPECT_EQ(g.nodes[1].x, 260.0);
  EXPECT_EQ(g.nodes[1].y, 20.0);
  EXPECT_EQ(g.nodes[2].x, 313.0);
  EXPECT_EQ(g.nodes[2].y, 164.0);
  EXPECT_EQ(g.width, 476.0);   // 260+196+20
  EXPECT_EQ(g.height, 274.0);  // 164+90+20
}

TEST(Layout, RanksFollowLongestPathAndEndOnCycles) {
  // y of each node in a top-to-bottom layout of 64-high boxes: rank r sits at 20 + 184 r.
  struct Case {
    const char* name;
    std::size_t count;
    std::vector<diagram::Edge> edges;
    std::vector<double> ys;
  };
  const Case cases[] = {
      {"cycle A→B→A", 2, {{"", 0, 1, true}, {"", 1, 0, true}}, {20, 204}},
      {"self loop", 1, {{"", 0, 0, true}}, {20}},
      {"longest path wins", 3, {{"", 0, 2, true}, {"", 0, 1, true}, {"", 1, 2, true}}, {20, 204, 388}},
      // Edges listed against the flow need several passes: D ends on rank 3.
      {"backwards list", 4, {{"", 2, 3, true}, {"", 1, 2, true}, {"", 0, 1, true}}, {20, 204, 388, 572}},
      {"three-cycle", 3, {{"", 0, 1, true}, {"", 1, 2, true}, {"", 2, 0, true}}, {20, 204, 388}},
      {"no edges", 2, {}, {20, 20}},
  };
  for (const auto& c : cases) {
    std::vector<diagram::Node> nodes;
    for (std::size_t i = 0; i < c.count; ++i) nodes.push_back(diagram::new_node("n" + std::to_string(i), "x", NodeShape::Rect));
    auto g = lay(nodes, c.edges);
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(g.nodes[i].y, c.ys[i]) << c.name << " node " << i;
  }
}

TEST(Layout, SameLayerKeepsListOrder) {
  // Two unconnected boxes share layer 0: 20 and 20+120+80 = 220.
  auto g = lay({diagram::new_node("a", "a", NodeShape::Rect), diagram::new_node("b", "b", NodeShape::Rect)}, {});
  EXPECT_EQ(g.nodes[0].x, 20.0);
  EXPECT_EQ(g.nodes[1].x, 220.0);
  EXPECT_EQ(g.width, 360.0);
  EXPECT_EQ(g.height, 104.0);
}

TEST(Layout, EmptyGraphIsTheMargin) {
  auto g = lay({}, {});
  EXPECT_EQ(g.width, 20.0);
  EXPECT_EQ(g.height, 20.0);
}

TEST(Layout, NewNodeHasNoColoursAndNoBox) {
  auto n = diagram::new_node("id", "label", NodeShape::Diamond);
  EXPECT_EQ(n, (diagram::Node{"id", "label", std::nullopt, std::nullopt, std::nullopt, 0, 0, 0, 0, NodeShape::Diamond}));
}

}  // namespace
