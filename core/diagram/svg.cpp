/*
 * Writes a laid-out graph as one SVG string, appended piece by piece in paint order, so nodes
 * cover the edge ends beneath them and labels lie on top. Shapes and texts sit in two separate
 * groups because their children inherit the group's attributes: edge lines take their stroke from
 * the first, edge labels their fill from the second. Labels and node colours are escaped before
 * they enter the markup.
 */
#include "core/diagram/svg.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "core/text/markup.h"

namespace diagram {

namespace {

// One decimal, rounded from the exact binary value with ties to even: to_chars is specified to
// give what printf's "%.1f" gives, without its multi-precision arithmetic.
std::string num(double v) {
  char buf[400];
  // The largest finite double has 309 digits before the point, so with sign, point and one decimal
  // it fits the buffer and the conversion cannot run out of room.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::string(buf, res.ptr);
}

// Rounding up keeps the right and bottom edges inside the picture: 140.2 becomes "141", with no
// decimal point.
std::string whole_up(double v) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, std::ceil(v), std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

std::string_view outline(const Node& n) { return n.stroke ? std::string_view(*n.stroke) : kInk; }

// The result is a view into the node's own string or kInk, so the node must outlive it.
std::string_view label_colour(const Node& n) {
  if (n.color) return *n.color;
  return outline(n);
}

void write_node(std::string& out, const Node& n) {
  // Starts with a space because it is pasted straight after the last attribute's closing quote.
  std::string style = fmt::format(R"( stroke="{}" fill="{}")", markup::escaped(outline(n)),
                                  n.fill ? markup::escaped(*n.fill) : std::string("none"));
  switch (n.shape) {
    case NodeShape::Rect:
    case NodeShape::Rounded:
      out += fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" rx="{}"{}/>)", num(n.x), num(n.y),
                         num(n.width), num(n.height), n.shape == NodeShape::Rounded ? 16 : 4, style);
      break;
    case NodeShape::Circle: {
      Point c = centre(n);
      out += fmt::format(R"(<circle cx="{}" cy="{}" r="{}"{}/>)", num(c.x), num(c.y), num(n.width * 0.5), style);
      break;
    }
    case NodeShape::Diamond: {
      Point c = centre(n);
      // The corners run top, right, bottom, left; the centre's x and y are each used twice through
      // the numbered arguments.
      out += fmt::format(R"(<polygon points="{0},{1} {2},{3} {0},{4} {5},{3}"{6}/>)", num(c.x), num(n.y),
                         num(n.x + n.width), num(c.y), num(n.y + n.height), num(n.x), style);
      break;
    }
    case NodeShape::Arrow: {
      // The fill is not used: an arrow is a shaft and a head, drawn in the outline colour.
      double base = n.y + n.height - 8;
      std::string colour = markup::escaped(outline(n));
      // The shaft runs 8 pixels above the box's bottom and stops 12 short of its right side. The
      // head reaches 14 back from that side, so the two overlap by 2 and leave no gap.
      out += fmt::format(R"(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="{}" stroke-width="3"/>)", num(n.x),
                         num(base), num(n.x + n.width - 12), num(base), colour);
      out += svg_arrow(outline(n), {n.x, base}, {n.x + n.width, base});
      break;
    }
  }
}

}  // namespace

std::string svg_arrow(std::string_view colour, Point from, Point to) {
  Point u = unit(from, to);
  // The head is 14 long and 12 wide. With u = (1, 0) and the tip at (100, 50), base is (86, 50)
  // and the other corners are (86, 56) and (86, 44).
  Point base{to.x - 14 * u.x, to.y - 14 * u.y};
  Point side{-u.y, u.x};
  std::string c = markup::escaped(colour);
  return fmt::format(R"(<polygon points="{},{} {},{} {},{}" fill="{}" stroke="{}"/>)", num(to.x), num(to.y),
                     num(base.x + 6 * side.x), num(base.y + 6 * side.y), num(base.x - 6 * side.x),
                     num(base.y - 6 * side.y), c, c);
}

std::string to_svg(const Graph& graph) {
  std::string out;
  out.reserve(512 + 256 * (graph.nodes.size() + graph.edges.size()));
  std::string w = whole_up(graph.width);
  std::string h = whole_up(graph.height);
  out += fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}">)", w, h);
  out += fmt::format(R"(<rect width="{}" height="{}" fill="#ffffff"/>)", w, h);
  out += R"(<g fill="none" stroke="#1e1e1e" stroke-width="2">)";
  for (const Edge& e : graph.edges) {
    EdgeLine line = edge_line(graph, e);
    out += fmt::format(R"(<line x1="{}" y1="{}" x2="{}" y2="{}"/>)", num(line.start.x), num(line.start.y),
                       num(line.end.x), num(line.end.y));
    if (e.arrow) out += svg_arrow(kInk, line.start, line.end);
  }
  for (const Node& n : graph.nodes) write_node(out, n);
  out += R"(</g><g font-family="Helvetica, Arial, sans-serif" font-size="20" fill="#1e1e1e" text-anchor="middle" dominant-baseline="central">)";
  for (const Node& n : graph.nodes) {
    // An arrow's label stands above the shaft.
    double y = n.shape == NodeShape::Arrow ? n.y + 14 : n.y + n.height * 0.5;
    out += fmt::format(R"(<text x="{}" y="{}" fill="{}">{}</text>)", num(n.x + n.width * 0.5), num(y),
                       markup::escaped(label_colour(n)), markup::escaped(n.label));
  }
  for (const Edge& e : graph.edges) {
    if (e.label.empty()) continue;
    // The label is centred between the two node centres, not the ends of the drawn line, and
    // raised by 14 pixels to clear it. Both indexes must be valid, as they are not checked here.
    Point a = centre(graph.nodes[e.from]);
    Point b = centre(graph.nodes[e.to]);
    out += fmt::format(R"(<text x="{}" y="{}" font-size="16">{}</text>)", num((a.x + b.x) * 0.5),
                       num((a.y + b.y) * 0.5 - 14), markup::escaped(e.label));
  }
  out += "</g></svg>";
  return out;
}

}  // namespace diagram
