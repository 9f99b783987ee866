/*
 * Reads a small part of Mermaid's flowchart syntax and returns the graph already laid out.
 * parse_mermaid takes the header line, then cuts the remaining lines into statements at semicolons
 * and feeds them to one Reader. The Reader keeps its nodes across statements, so an id names the
 * same node wherever it appears. The first error ends the parse. Text is passed along as views
 * into the source, which must stay alive until the parse returns.
 */
#include "core/diagram/mermaid.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <unordered_map>
#include <vector>

#include "core/diagram/layout.h"
#include "core/text/lines.h"
#include "core/text/utf8.h"

namespace diagram {

namespace {

struct Direction {
  bool horizontal = false;
  bool reversed = false;
};

// Matching is exact, so a lower-case "lr" is unknown.
std::optional<Direction> direction_of(std::string_view word) {
  if (word == "TD" || word == "TB") return Direction{false, false};
  if (word == "BT") return Direction{false, true};
  if (word == "LR") return Direction{true, false};
  if (word == "RL") return Direction{true, true};
  return std::nullopt;
}

// Letters and numbers of every script, as identifiers in the syntax allow, plus '_'.
bool is_id_char(char32_t cp) {
  if (cp == U'_') return true;
  auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The whitespace-separated words of the header line.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t start = pos;
    char32_t cp = utf8::next(line, pos);
    if (utf8::is_white_space(cp)) continue;
    // `end` stays just behind the last character that is not white space, and `pos` steps back to
    // the space that ended the word, for the outer loop to skip. "graph  LR" gives "graph" and
    // "LR".
    std::size_t end = pos;
    while (pos < line.size()) {
      std::size_t before = pos;
      if (utf8::is_white_space(utf8::next(line, pos))) {
        pos = before;
        break;
      }
      end = pos;
    }
    out.push_back(line.substr(start, end - start));
  }
  return out;
}

struct Opener {
  std::string_view open;
  std::string_view close;
  NodeShape shape;
};

// Tried in this order: "((" must win over "(".
constexpr Opener kOpeners[] = {
    {"((", "))", NodeShape::Circle},
    {"(", ")", NodeShape::Rounded},
    {"[", "]", NodeShape::Rect},
    {"{", "}", NodeShape::Diamond},
};

// Collects nodes and edges over all statements. Edges hold indices into `nodes`, which stay right
// while the vector grows; nodes are only appended, never reordered or removed.
class Reader {
 public:
  std::vector<Node> nodes;
  std::vector<Edge> edges;

  // Alternates between node and link. "A --> B --> C" reads A, a link from A, B, a link from B,
  // then C. A statement can end only after a node: after a link the loop goes back to read_node,
  // which fails on empty text.
  qm::Status statement(std::string_view rest) {
    for (;;) {
      auto node = read_node(rest);
      if (!node.ok()) return qm::fail(node.error());
      rest = utf8::trim_start(rest);
      if (rest.empty()) return {};
      auto link = read_link(rest, *node);
      if (!link.ok()) return link;
    }
  }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  // True from a link until the next node is read, while the last edge still lacks its real target.
  bool target_open_ = false;

  // Reads one node at the start of `rest` and advances past it; gives the node's index.
  qm::Result<std::size_t> read_node(std::string_view& rest) {
    rest = utf8::trim_start(rest);
    std::size_t pos = 0;
    std::size_t id_end = 0;
    while (pos < rest.size()) {
      // `pos` has already passed the refused character here, so `id_end` keeps the end of the last
      // accepted one.
      if (!is_id_char(utf8::next(rest, pos))) break;
      id_end = pos;
    }
    if (id_end == 0) return qm::fail(fmt::format("diagram: expected a node id at `{}`", rest));
    std::string id(rest.substr(0, id_end));
    rest.remove_prefix(id_end);

    std::optional<std::string> label;
    NodeShape shape = NodeShape::Rect;
    // The opener must follow the id directly. In "A [x]" the id is read as a plain node, and
    // read_link then refuses "[x]".
    for (const Opener& o : kOpeners) {
      if (!rest.starts_with(o.open)) continue;
      std::size_t close = rest.find(o.close, o.open.size());
      if (close == std::string_view::npos)
        return qm::fail(fmt::format("diagram: unclosed `{}` after `{}`", o.open, id));
      std::string_view text = utf8::trim(rest.substr(o.open.size(), close - o.open.size()));
      // The length test keeps a lone quote from counting as both ends. Spaces inside the quotes
      // survive, since trimming came before.
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
      label = std::string(text);
      shape = o.shape;
      rest.remove_prefix(close + o.close.size());
      break;
    }

    std::size_t at;
    if (auto it = index_.find(id); it != index_.end()) {
      at = it->second;
      // A later label replaces the earlier label and shape, while a bare mention changes nothing.
      // After "A --> B", the statement "B{Ok?}" turns B into a diamond reading "Ok?".
      if (label) {
        nodes[at].label = std::move(*label);
        nodes[at].shape = shape;
      }
    } else {
      at = nodes.size();
      index_.emplace(id, at);
      // A node without a label shows its id. The text has to be made before the next line moves
      // `id` away.
      std::string text = label ? std::move(*label) : id;
      nodes.push_back(new_node(std::move(id), std::move(text), shape));
    }
    if (target_open_) {
      edges.back().to = at;
      target_open_ = false;
    }
    return at;
  }

  // Reads a link at the start of the non-empty `rest` and advances past it.
  qm::Status read_link(std::string_view& rest, std::size_t from) {
    bool arrow;
    if (rest.starts_with("-->")) {
      arrow = true;
    } else if (rest.starts_with("---")) {
      arrow = false;
    } else {
      return qm::fail(fmt::format("diagram: cannot read `{}`", rest));
    }
    // Both links are three bytes long, so one cut serves either.
    rest = utf8::trim_start(rest.substr(3));
    std::string label;
    if (rest.starts_with('|')) {
      std::size_t close = rest.find('|', 1);
      if (close == std::string_view::npos) return qm::fail("diagram: unclosed `|label|`");
      label = std::string(utf8::trim(rest.substr(1, close - 1)));
      rest.remove_prefix(close + 1);
    }
    // The target is not known yet, so `from` stands in for it until read_node sets `to`.
    edges.push_back(Edge{std::move(label), from, from, arrow});
    target_open_ = true;
    return {};
  }
};

}  // namespace

// Skips blank lines and lines that start with "%%", and moves `rest` past the line it returns. A
// "%%" further along a line is not treated as a comment.
std::optional<std::string_view> next_line(std::string_view& rest) {
  std::size_t pos = 0;
  std::string_view line;
  while (lines::next(rest, pos, line)) {
    line = utf8::trim(line);
    if (line.empty() || line.starts_with("%%")) continue;
    rest.remove_prefix(pos);
    return line;
  }
  rest = {};
  return std::nullopt;
}

// Empty pieces are passed over, so "A;;B;" gives A and B. Without a semicolon the whole text is
// one piece.
std::optional<std::string_view> next_statement(std::string_view& rest) {
  while (!rest.empty()) {
    std::size_t end = rest.find(';');
    std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    piece = utf8::trim(piece);
    if (!piece.empty()) return piece;
  }
  return std::nullopt;
}

qm::Result<Graph> parse_mermaid(std::string_view language, std::string_view source) {
  if (language != "mermaid") return qm::fail(fmt::format("diagram: {}: only `mermaid` is built in", language));
  std::string_view rest = source;
  auto header = next_line(rest);
  if (!header) return qm::fail("diagram: empty source");

  auto head = words(*header);
  // The first word exists because next_line does not return empty lines.
  if (head[0] != "flowchart" && head[0] != "graph")
    return qm::fail(fmt::format("diagram: only flowcharts are built in (got `{}`)", head[0]));
  Direction direction;
  // Without a direction the layers run from top to bottom. Words after the second are ignored.
  if (head.size() > 1) {
    auto d = direction_of(head[1]);
    if (!d) return qm::fail(fmt::format("diagram: unknown direction `{}`", head[1]));
    direction = *d;
  }

  Reader reader;
  while (auto line = next_line(rest)) {
    std::string_view statements = *line;
    while (auto statement = next_statement(statements)) {
      if (auto status = reader.statement(*statement); !status.ok()) return qm::fail(status.error());
    }
  }
  // Reached when the header is followed by no statement at all.
  if (reader.nodes.empty()) return qm::fail("diagram: no nodes");
  return layout(std::move(reader.nodes), std::move(reader.edges), direction.horizontal, direction.reversed);
}

}  // namespace diagram
