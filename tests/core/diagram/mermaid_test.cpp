/*
 * Checks the Mermaid flowchart parser: the graph it yields, the exact text of its errors, and the
 * helpers that cut source into lines and statements. A parsed graph comes back already laid out,
 * so two tests compare coordinates, while expect_graph looks only at ids, labels, shapes and
 * edges. Nodes are numbered by first appearance and edges refer to those numbers, so the order of
 * both expected lists matters.
 */
#include "core/diagram/mermaid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using diagram::NodeShape;

struct NodeRow {
  std::string id;
  std::string label;
  NodeShape shape;
};

// The field order differs from diagram::Edge, which starts with the label: {0, 1, "yes", true}
// here stands for Edge{"yes", 0, 1, true}.
struct EdgeRow {
  std::size_t from;
  std::size_t to;
  std::string label;
  bool arrow;
};

// Has to return void for the ASSERT macros, and these leave only this helper: after a failure the
// calling test goes on with its next source. The trace adds the source to each failure message,
// which otherwise would show just an index.
void expect_graph(const std::string& source, const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges) {
  SCOPED_TRACE(source);
  auto g = diagram::parse_mermaid("mermaid", source);
  ASSERT_TRUE(g.ok()) << g.error();
  // Sizes are checked before the loops, so indexing stays in range and an extra node is not
  // missed.
  ASSERT_EQ(g->nodes.size(), nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(g->nodes[i].id, nodes[i].id) << i;
    EXPECT_EQ(g->nodes[i].label, nodes[i].label) << i;
    EXPECT_EQ(g->nodes[i].shape, nodes[i].shape) << i;
  }
  ASSERT_EQ(g->edges.size(), edges.size());
  for (std::size_t j = 0; j < edges.size(); ++j) {
    EXPECT_EQ(g->edges[j].from, edges[j].from) << j;
    EXPECT_EQ(g->edges[j].to, edges[j].to) << j;
    EXPECT_EQ(g->edges[j].label, edges[j].label) << j;
    EXPECT_EQ(g->edges[j].arrow, edges[j].arrow) << j;
  }
}

TEST(ParseMermaid, StartDecisionDoneLeftToRight) {
  auto g = diagram::parse_mermaid("mermaid", "graph LR\nA[Start] --> B{Ok?}\nB -->|yes| C((Done))");
  ASSERT_TRUE(g.ok()) << g.error();
  ASSERT_EQ(g->nodes.size(), 3u);
  ASSERT_EQ(g->edges.size(), 2u);
  EXPECT_EQ(g->edges[0], (diagram::Edge{"", 0, 1, true}));
  EXPECT_EQ(g->edges[1], (diagram::Edge{"yes", 1, 2, true}));
  // Sizes: Start 5×12+40 = 100 → 120 × 64; Ok? (3×12+40) × 1.6 = 76 × 1.6 = 121.60000000000001
  // (the double product) × 100; Done 4×12+40 = 88 → circle 90 × 90.
  // Columns from x = 20, 20+120+120 = 260, 260+(121.60000000000001+120) = 501.6; each column is
  // centred on the tallest (100): y = (100−64)×0.5+20 = 38, 20, (100−90)×0.5+20 = 25.
  struct Box { double x, y, w, h; NodeShape shape; };
  // EXPECT_EQ compares doubles exactly, so the diamond's width has to be written as
  // 121.60000000000001; 121.6 is a different double and would fail.
  const Box boxes[] = {
      {20, 38, 120, 64, NodeShape::Rect},
      {260, 20, 121.60000000000001, 100, NodeShape::Diamond},
      {501.6, 25, 90, 90, NodeShape::Circle},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& n = g->nodes[i];
    EXPECT_EQ(n.x, boxes[i].x) << i;
    EXPECT_EQ(n.y, boxes[i].y) << i;
    EXPECT_EQ(n.width, boxes[i].w) << i;
    EXPECT_EQ(n.height, boxes[i].h) << i;
    EXPECT_EQ(n.shape, boxes[i].shape) << i;
  }
  // 501.6 + 90 + 20; 20 + 100 + 20.
  EXPECT_EQ(g->width, 611.6);
  EXPECT_EQ(g->height, 140.0);
}

TEST(ParseMermaid, NodesAndEdges) {
  expect_graph("flowchart\nA --> B --> C", {{"A", "A", NodeShape::Rect}, {"B", "B", NodeShape::Rect}, {"C", "C", NodeShape::Rect}},
               {{0, 1, "", true}, {1, 2, "", true}});
  expect_graph("graph TD\nA --- B", {{"A", "A", NodeShape::Rect}, {"B", "B", NodeShape::Rect}}, {{0, 1, "", false}});
  expect_graph("graph\nA---B-->C", {{"A", "A", NodeShape::Rect}, {"B", "B", NodeShape::Rect}, {"C", "C", NodeShape::Rect}},
               {{0, 1, "", false}, {1, 2, "", true}});
  // Blanks around an edge label are trimmed, so "| yes  |" gives "yes". The second line reuses
  // both nodes and adds an edge from 1 back to 0.
  expect_graph("graph\nA -->| yes  | B\nB ---|no|A",
               {{"A", "A", NodeShape::Rect}, {"B", "B", NodeShape::Rect}}, {{0, 1, "yes", true}, {1, 0, "no", false}});
  // Quotes are removed only as a pair: [""] gives an empty label, not the id, while the single
  // quote in ["] is kept. The opener picks the shape, and (( has to be told apart from ( or G
  // would become a rounded node.
  expect_graph("graph\nA[\"Hello world\"] --> B[  spaced  ]\nC[\"\"]\nD[\"]\nE(round)\nF{ask}\nG((o))",
               {{"A", "Hello world", NodeShape::Rect},
                {"B", "spaced", NodeShape::Rect},
                {"C", "", NodeShape::Rect},
                {"D", "\"", NodeShape::Rect},
                {"E", "round", NodeShape::Rounded},
                {"F", "ask", NodeShape::Diamond},
                {"G", "o", NodeShape::Circle}},
               {{0, 1, "", true}});
  // Nothing inside a label is interpreted, not even brackets or arrows of another kind.
  expect_graph("graph\nA[a --> (b) {c}]", {{"A", "a --> (b) {c}", NodeShape::Rect}}, {});
  // A later occurrence with brackets relabels the node in place; a later bare one changes nothing.
  expect_graph("graph\nA --> B\nA(Round)\nB --> A",
               {{"A", "Round", NodeShape::Rounded}, {"B", "B", NodeShape::Rect}}, {{0, 1, "", true}, {1, 0, "", true}});
  // Statements between semicolons, empty ones skipped; comment and blank lines anywhere.
  expect_graph("%% top\n\ngraph TD\n  %% inside\nA --> B; B --> C;; ;\n\n   C",
               {{"A", "A", NodeShape::Rect}, {"B", "B", NodeShape::Rect}, {"C", "C", NodeShape::Rect}},
               {{0, 1, "", true}, {1, 2, "", true}});
  // Identifiers are letters and digits of any script and '_'; CR LF line ends are trimmed away.
  expect_graph("graph LR\r\n\xc3\xa4_1[\xc3\x9c] --> x2\r\n",
               {{"\xc3\xa4_1", "\xc3\x9c", NodeShape::Rect}, {"x2", "x2", NodeShape::Rect}}, {{0, 1, "", true}});
  // Words after the direction are ignored.
  expect_graph("graph TD please\nA", {{"A", "A", NodeShape::Rect}}, {});
}

TEST(ParseMermaid, Directions) {
  // A --> B: A is placed first (at 20) unless the direction is reversed; the other node is one
  // layer on: 20 + 64 + 120 = 204 down, or 20 + 120 + 120 = 260 across.
  struct Case { const char* header; double ax, ay, bx, by; };
  // Reversing swaps the positions and not the list: A stays nodes[0] under BT and RL but sits at
  // 204 or 260. A header without a direction acts like TD, and blanks or tabs may surround its
  // words.
  const Case cases[] = {
      {"graph", 20, 20, 20, 204},    {"flowchart", 20, 20, 20, 204}, {"graph TD", 20, 20, 20, 204},
      {"flowchart TB", 20, 20, 20, 204}, {"  graph\tLR  more words", 20, 20, 260, 20},
      {"graph BT", 20, 204, 20, 20}, {"graph LR", 20, 20, 260, 20}, {"graph RL", 260, 20, 20, 20},
  };
  for (const auto& c : cases) {
    auto g = diagram::parse_mermaid("mermaid", std::string(c.header) + "\nA --> B");
    ASSERT_TRUE(g.ok()) << c.header << ": " << g.error();
    EXPECT_EQ(g->nodes[0].x, c.ax) << c.header;
    EXPECT_EQ(g->nodes[0].y, c.ay) << c.header;
    EXPECT_EQ(g->nodes[1].x, c.bx) << c.header;
    EXPECT_EQ(g->nodes[1].y, c.by) << c.header;
  }
}

TEST(ParseMermaid, Errors) {
  struct Case { const char* language; const char* source; const char* error; };
  // Messages quote the unread rest of the statement, so `` means that it ended where an id was
  // due. A %% counts as a comment only at the start of a line; after B it is unreadable text. The
  // header is not split at semicolons, which makes "TD;" an unknown direction. For "A((x)" the
  // opener is ((, and a single ) does not close it. Source with a header but no statements gives
  // "no nodes", not "empty source".
  const Case cases[] = {
      {"mmd", "graph\nA", "diagram: mmd: only `mermaid` is built in"},
      {"Mermaid", "graph\nA", "diagram: Mermaid: only `mermaid` is built in"},
      {"mermaid", "", "diagram: empty source"},
      {"mermaid", "%% only a comment\n\n   \n  %%another", "diagram: empty source"},
      {"mermaid", "sequenceDiagram\nA->>B: hi", "diagram: only flowcharts are built in (got `sequenceDiagram`)"},
      {"mermaid", "Graph TD\nA", "diagram: only flowcharts are built in (got `Graph`)"},
      {"mermaid", "graph TD;\nA --> B", "diagram: unknown direction `TD;`"},
      {"mermaid", "graph td\nA", "diagram: unknown direction `td`"},
      {"mermaid", "flowchart LR", "diagram: no nodes"},
      {"mermaid", "graph\n;;\n%% x", "diagram: no nodes"},
      {"mermaid", "graph\nA -->", "diagram: expected a node id at ``"},
      {"mermaid", "graph\nA --> -B", "diagram: expected a node id at `-B`"},
      {"mermaid", "graph\n[x]", "diagram: expected a node id at `[x]`"},
      {"mermaid", "graph\nA ==> B", "diagram: cannot read `==> B`"},
      {"mermaid", "graph\nA -", "diagram: cannot read `-`"},
      {"mermaid", "graph\nA -> B", "diagram: cannot read `-> B`"},
      {"mermaid", "graph\nA --> B %% note", "diagram: cannot read `%% note`"},
      {"mermaid", "graph\nA:::warm", "diagram: cannot read `:::warm`"},
      // An opener must follow the id directly.
      {"mermaid", "graph\nA [x]", "diagram: cannot read `[x]`"},
      {"mermaid", "graph\nA[Start --> B", "diagram: unclosed `[` after `A`"},
      {"mermaid", "graph\nA((x) --> B", "diagram: unclosed `((` after `A`"},
      {"mermaid", "graph\nQ{x", "diagram: unclosed `{` after `Q`"},
      {"mermaid", "graph\nA -->|yes B", "diagram: unclosed `|label|`"},
      // The first failure wins even after good lines; no partial graph.
      {"mermaid", "graph\nA --> B\nB --> ", "diagram: expected a node id at ``"},
  };
  for (const auto& c : cases) {
    auto g = diagram::parse_mermaid(c.language, c.source);
    // Leaves the test if parsing succeeded, because error() has a meaning only on a failed result.
    ASSERT_FALSE(g.ok()) << c.source;
    EXPECT_EQ(g.error(), c.error) << c.source;
  }
}

TEST(ParseMermaid, LinesAndStatements) {
  // next_line moves text past what it has read, so the loop must pass the same variable each time
  // and ends on nullopt. Comments, indented or not, and blank lines are skipped within a call, and
  // the \r after "one" is trimmed with the blanks.
  std::string_view text = "  %% c\n\n  one \r\n%%x\n\t two\n";
  std::vector<std::string_view> lines;
  while (auto line = diagram::next_line(text)) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string_view>{"one", "two"}));

  // Works the same way on one line: pieces are trimmed, and empty or blank ones are passed over,
  // so ";;", ";  ;" and the final semicolon add no statement.
  std::string_view line = " a ;; b;  ; c ;";
  std::vector<std::string_view> statements;
  while (auto s = diagram::next_statement(line)) statements.push_back(*s);
  EXPECT_EQ(statements, (std::vector<std::string_view>{"a", "b", "c"}));
}

}  // namespace
