// evaluate_body: one compiled body, kind by kind, into an Output.
#include <fmt/format.h>

#include "core/config/render.h"
#include "core/diagram/excalidraw.h"
#include "core/diagram/layout.h"
#include "core/diagram/shapes.h"
#include "core/diagram/svg.h"
#include "core/pipe/markdown.h"
#include "core/pipe/run.h"
#include "core/pipe/table.h"
#include "core/template/expand.h"

namespace config {
namespace {

using template_::ExpandError;
using template_::Segments;

// The largest pipe input, in bytes.
constexpr std::size_t kMaxPipeInput = 1048576;

// Visitor with one overload per body kind: std::visit stops compiling when ChordBody gains a kind
// that no overload accepts. It holds references to the caller's keys and context, so it must not
// outlive the call that builds it.
struct Evaluator {
  const template_::SecretProvider* secrets;
  const std::string& keys;
  bool sensitive;
  template_::Context& context;

  // The flag is a parameter because not every kind passes the chord's own `sensitive`: shape rows
  // and pipes pass false.
  output::Output one(output::Piece piece, bool flag) const {
    output::Output out;
    out.pieces.push_back(std::move(piece));
    out.sensitive = flag;
    return out;
  }

  // Expanded text of every segment; keys and delays add nothing unless `keys_as_text` turns Tab,
  // Enter and Space into their characters (markdown and table text).
  qm::Result<std::string, ExpandError> flatten(const Segments& segments, bool keys_as_text) const {
    std::string text;
    for (const template_::Segment& s : segments) {
      if (const auto* key = std::get_if<template_::Key>(&s)) {
        if (!keys_as_text) continue;
        // Any other key is dropped even when `keys_as_text` is set. The segments `a`, Tab, `b`
        // give "a\tb" with it and "ab" without it.
        if (key->code == output::KeyCode::Tab) text += '\t';
        if (key->code == output::KeyCode::Enter) text += '\n';
        if (key->code == output::KeyCode::Space) text += ' ';
        continue;
      }
      if (std::holds_alternative<template_::Delay>(s)) continue;
      auto part = template_::expand_segment(secrets, s, context);
      // The first segment that fails ends the whole expansion, so callers never see partial text.
      if (!part) return qm::fail(std::move(part).error());
      text += *part;
    }
    return text;
  }

  // A static body was finished when it was built and carries its own flag; `sensitive` is not
  // consulted.
  RenderResult operator()(const body::Static& b) const { return b.output; }

  // Order matters here, so keys and delays become pieces of their own between the texts. Segments
  // that expand to `a`, `b`, Tab, `c` give three pieces: "ab", Tab, "c".
  RenderResult operator()(const body::Text& b) const {
    output::Output out;
    out.sensitive = sensitive;
    for (const template_::Segment& s : b.segments) {
      if (const auto* key = std::get_if<template_::Key>(&s)) {
        out.pieces.emplace_back(key->code);
      } else if (const auto* delay = std::get_if<template_::Delay>(&s)) {
        out.pieces.emplace_back(output::Delay{delay->ms});
      } else {
        auto text = template_::expand_segment(secrets, s, context);
        if (!text) return qm::fail(std::move(text).error());
        // Text is appended only when the last piece is text too, so a key or delay always starts a
        // new one. The empty test must come first, because back() on an empty vector is undefined.
        if (!out.pieces.empty() && std::holds_alternative<std::string>(out.pieces.back())) {
          std::get<std::string>(out.pieces.back()) += *text;
        } else {
          out.pieces.emplace_back(std::move(text).value());
        }
      }
    }
    return out;
  }

  // Rendering comes after every segment is expanded and joined, so markdown inside an expanded
  // value is rendered like the rest.
  RenderResult operator()(const body::Md& b) const {
    auto text = flatten(b.segments, true);
    if (!text) return qm::fail(std::move(text).error());
    return one(pipe_::render_markdown(*text), sensitive);
  }

  RenderResult operator()(const body::Table& b) const {
    auto text = flatten(b.segments, true);
    if (!text) return qm::fail(std::move(text).error());
    // The table is parsed from the expanded text, so a malformed one shows up only now; the
    // parser's message becomes the reason given for the chord.
    auto table = pipe_::render_table_text(*text);
    if (!table) return qm::fail(ExpandError::chord_disabled(keys, table.error()));
    return one(std::move(table).value(), sensitive);
  }

  RenderResult operator()(const body::Shape& b) const {
    // Keys add nothing to a label: the texts on both sides of an Enter are joined directly.
    auto label = flatten(b.label, false);
    if (!label) return qm::fail(std::move(label).error());
    auto drawn = diagram::shape_piece(b.name, *label, *b.colours, b.size);
    if (!drawn) return qm::fail(ExpandError::chord_disabled(keys, drawn.error()));
    return one(std::move(drawn).value(), sensitive);
  }

  RenderResult operator()(const body::Disabled& b) const { return qm::fail(ExpandError::chord_disabled(keys, b.reason)); }
  RenderResult operator()(const body::Action&) const { return qm::fail(ExpandError::action_chord(keys)); }

  RenderResult operator()(const body::Run& b) const {
    output::RunArgs run;
    run.timeout_ms = b.timeout_ms;
    run.args.reserve(b.args.size());
    // Each argument is expanded on its own, so a value with spaces stays inside its one argument
    // and is never split into several.
    for (const Segments& arg : b.args) {
      auto text = flatten(arg, false);
      if (!text) return qm::fail(std::move(text).error());
      run.args.push_back(std::move(text).value());
    }
    return one(std::move(run), sensitive);
  }

  // Draws `count` connected nodes labelled from the captured text, one word each, with the last
  // node taking all the remaining words. For count 3 and the words a b c d e, the labels are "a",
  // "b" and "c d e". With fewer words than nodes the later labels stay empty, and a missing
  // capture is not an error here, unlike in a pipe.
  RenderResult operator()(const body::ShapeRow& b) const {
    auto captured = context.capture(false);
    std::vector<std::string> words = diagram::split_words(captured ? captured->text : std::string());
    std::vector<diagram::Node> nodes;
    std::vector<diagram::Edge> edges;
    nodes.reserve(b.count);
    for (std::size_t i = 0; i < b.count; ++i) {
      std::string label;
      if (i + 1 < b.count) {
        if (i < words.size()) label = words[i];
      } else {
        // With no word left for the last node this loop does not run. A space goes before each
        // word but the first, so the label has none at its ends.
        for (std::size_t w = i; w < words.size(); ++w) {
          if (w > i) label += ' ';
          label += words[w];
        }
      }
      diagram::Node node = diagram::new_node(fmt::format("n{}", i), std::move(label), b.shape_kind);
      diagram::clone_colors(*b.colours, node);
      nodes.push_back(std::move(node));
      // Edges refer to nodes by position, so nodes must be pushed in index order. Three nodes get
      // the edges 0 to 1 and 1 to 2; the last node starts none.
      if (i + 1 < b.count) edges.push_back(diagram::Edge{"", i, i + 1, true});
    }
    diagram::Graph graph = diagram::layout(std::move(nodes), std::move(edges), true, false);
    output::RichPayload payload;
    payload.svg = diagram::to_svg(graph);
    payload.excalidraw = diagram::to_excalidraw(graph);
    return one(std::move(payload), false);
  }

  // The caller has to replace a file body with the one load_file_body returns before evaluating;
  // arriving here means that step was missed.
  RenderResult operator()(const body::File&) const {
    return qm::fail(ExpandError::chord(keys, "file body reached evaluation unloaded"));
  }

  // Likewise, one branch must be chosen before evaluation, since nothing here can tell which
  // applies.
  RenderResult operator()(const body::Contexts&) const {
    return qm::fail(ExpandError::chord_disabled(keys, "pick a context branch first"));
  }

  // Fetches the input first, then checks its size, then runs the stages. An absent source is an
  // error, with a different one for the clipboard than for captured text.
  RenderResult operator()(const body::Pipe& b) const {
    std::string input;
    if (b.source == pipe_::PipeSource::Clipboard) {
      auto clip = context.clipboard();
      if (!clip) return qm::fail(ExpandError::clipboard_empty());
      input = std::move(*clip);
    } else {
      auto captured = context.capture(b.source == pipe_::PipeSource::Last);
      if (!captured) return qm::fail(ExpandError::nothing_captured());
      input = std::move(captured->text);
    }
    // The limit is inclusive: 1048576 bytes pass and 1048577 fail, before any stage has run.
    if (input.size() > kMaxPipeInput) {
      return qm::fail(ExpandError::pipe(keys, fmt::format("input is {} bytes; pipes take up to 1 MB", input.size())));
    }
    auto piece = pipe_::run(input, b.stages);
    if (!piece) return qm::fail(ExpandError::pipe(keys, piece.error()));
    return one(std::move(piece).value(), false);
  }
};

}  // namespace

// Failures come back in the result as an ExpandError. File and context bodies must be resolved
// beforehand, because their overloads only fail.
RenderResult evaluate_body(const template_::SecretProvider* secrets, const std::string& keys, const ChordBody& body,
                           bool sensitive, template_::Context& context) {
  return std::visit(Evaluator{secrets, keys, sensitive, context}, body);
}

}  // namespace config
