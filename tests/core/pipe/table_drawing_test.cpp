/*
 * Checks the layout table_graph computes for a table: one rectangle per cell, row by row, with no
 * edges. Column widths follow the longest label, and a 20 unit margin surrounds the grid.
 */
#include "core/pipe/table_drawing.h"

#include <gtest/gtest.h>

namespace {

struct Box {
  std::string id, label;
  double x, y, width, height;
  bool header;
};

void expect_graph(const pipe_::Rows& rows, const std::vector<Box>& boxes, double width, double height) {
  diagram::Graph g = pipe_::table_graph(rows);
  EXPECT_TRUE(g.edges.empty());
  EXPECT_EQ(g.width, width);
  EXPECT_EQ(g.height, height);
  // ASSERT_EQ leaves the helper when the counts differ, so the loop can't index past either list.
  ASSERT_EQ(g.nodes.size(), boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const auto& n = g.nodes[i];
    const auto& b = boxes[i];
    EXPECT_EQ(n.id, b.id);
    EXPECT_EQ(n.label, b.label) << b.id;
    EXPECT_EQ(n.shape, diagram::NodeShape::Rect) << b.id;
    EXPECT_EQ(n.x, b.x) << b.id;
    EXPECT_EQ(n.y, b.y) << b.id;
    EXPECT_EQ(n.width, b.width) << b.id;
    EXPECT_EQ(n.height, b.height) << b.id;
    EXPECT_EQ(n.fill, b.header ? std::optional<std::string>("#e9ecef") : std::nullopt) << b.id;
    EXPECT_FALSE(n.stroke || n.color) << b.id;
  }
}

TEST(TableGraph, ShortCellsGetTheMinimumWidth) {
  // "name" needs 4 × 12 + 40 = 88 and is raised to the minimum of 100. The total width is 2 × 100
  // plus two margins of 20.
  expect_graph({{"name", "age"}, {"bob", "3"}},
               {{"r0c0", "name", 20, 20, 100, 40, true},
                {"r0c1", "age", 120, 20, 100, 40, true},
                {"r1c0", "bob", 20, 60, 100, 40, false},
                {"r1c1", "3", 120, 60, 100, 40, false}},
               240, 120);
}

TEST(TableGraph, ColumnsAsWideAsTheirLongestCell) {
  // 19 characters: 19 × 20 × 0.6 = 228, plus 40; "é" counts one character.
  expect_graph({{"k"}, {"a much longer label", "\xC3\xA9"}},
               {{"r0c0", "k", 20, 20, 268, 40, true},
                {"r0c1", "", 288, 20, 100, 40, true},
                {"r1c0", "a much longer label", 20, 60, 268, 40, false},
                {"r1c1", "\xC3\xA9", 288, 60, 100, 40, false}},
               408, 120);
}

TEST(TableGraph, NoColumns) {
  expect_graph({}, {}, 40, 40);
  // A row without cells has no boxes but still takes its height of 40.
  expect_graph({{}}, {}, 40, 80);
}

}  // namespace
