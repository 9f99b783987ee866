/*
 * Turns a chord into output in two stages. A ReadyBody is made first, and a `file:` body is read
 * at that point; render_chord then works from that one copy, asks the context for captured text if
 * the body needs any, evaluates, and puts the deleting keys in front of the result. The queries
 * about capture and secrets use the same ReadyBody, so they agree with what is rendered later.
 * ReadyBody borrows the chord, which must therefore outlive it.
 */
#include "core/config/render.h"

#include "core/config/branch.h"
#include "core/config/file_body.h"
#include "core/text/utf8.h"

namespace config {
namespace {

using template_::ExpandError;

// A plain capture wins over a `last` one: the scan returns at the first plain capture, but only
// remembers a `last` one and reads on. A run with the arguments [last, selection] therefore needs
// Selection.
CaptureNeed capture_of(const ChordBody& body) {
  if (const auto* pipe = std::get_if<body::Pipe>(&body)) {
    switch (pipe->source) {
      case pipe_::PipeSource::Clipboard: return CaptureNeed::None;
      case pipe_::PipeSource::Selection: return CaptureNeed::Selection;
      case pipe_::PipeSource::Last: return CaptureNeed::Last;
    }
  }
  // A shape row contributes nothing to body_items, so its need has to be stated here.
  if (std::holds_alternative<body::ShapeRow>(body)) return CaptureNeed::Selection;
  bool last = false;
  for (const template_::Segments* items : body_items(body)) {
    for (const template_::Segment& s : *items) {
      if (const auto* capture = std::get_if<template_::Capture>(&s)) {
        if (!capture->last) return CaptureNeed::Selection;
        last = true;
      }
    }
  }
  return last ? CaptureNeed::Last : CaptureNeed::None;
}

}  // namespace

// The pointers lead into `body`, so the list is usable only while that body lives unchanged. Kinds
// not tested here give an empty list.
std::vector<const template_::Segments*> body_items(const ChordBody& body) {
  std::vector<const template_::Segments*> items;
  if (const auto* t = std::get_if<body::Text>(&body)) items.push_back(&t->segments);
  if (const auto* m = std::get_if<body::Md>(&body)) items.push_back(&m->segments);
  if (const auto* t = std::get_if<body::Table>(&body)) items.push_back(&t->segments);
  if (const auto* s = std::get_if<body::Shape>(&body)) items.push_back(&s->label);
  if (const auto* r = std::get_if<body::Run>(&body)) {
    for (const template_::Segments& arg : r->args) items.push_back(&arg);
  }
  return items;
}

ReadyBody ready_body(const Chord& chord) {
  ReadyBody ready{&chord, &chord.body, nullptr, chord.sensitive, std::nullopt};
  if (const auto* file = std::get_if<body::File>(&chord.body)) {
    auto loaded = load_file_body(*file, chord.keys);
    if (!loaded) {
      // Assume a secret when the contents are unknown. `body` still points at the chord's own
      // body, so callers may dereference it even after a failure.
      ready.sensitive = true;
      ready.error = std::move(loaded).error();
      return ready;
    }
    ready.file = std::move(loaded->body);
    // Points into the object that `file` owns. Moving or copying the ReadyBody keeps this pointer
    // valid, because the shared contents stay where they are.
    ready.body = ready.file.get();
    ready.sensitive = loaded->has_secret;
  }
  return ready;
}

std::vector<ReadyBody> ready_bodies(const Chord& chord) {
  std::vector<ReadyBody> bodies;
  if (chord.contexts.empty()) {
    bodies.push_back(ready_body(chord));
    return bodies;
  }
  bodies.reserve(chord.contexts.size());
  for (const ChordContext& branch : chord.contexts) bodies.push_back(ready_body(branch.chord));
  return bodies;
}

CaptureNeed body_capture(const ReadyBody& ready) { return capture_of(*ready.body); }

bool body_has_secret(const std::vector<ReadyBody>& bodies) {
  for (const ReadyBody& ready : bodies) {
    if (ready.sensitive) return true;
  }
  return false;
}

bool body_has_secret(const Chord& chord) { return body_has_secret(ready_bodies(chord)); }

RenderResult render_chord(const template_::SecretProvider* secrets, const ReadyBody& ready, template_::Context& context) {
  // Must come before any capture or evaluation: after a failed read `body` is still the `file:`
  // reference, not its contents.
  if (ready.error) return qm::fail(*ready.error);
  auto evaluate = [&] { return evaluate_body(secrets, ready.chord->keys, *ready.body, ready.sensitive, context); };
  CaptureNeed need = body_capture(ready);
  // Without a capture nothing is requested from the context and no Backspace is added.
  if (need == CaptureNeed::None) return evaluate();
  auto captured = context.capture(need == CaptureNeed::Last);
  if (!captured) {
    // A shape row can be evaluated with nothing captured, and then nothing is deleted; any other
    // body that needs captured text fails.
    if (std::holds_alternative<body::ShapeRow>(*ready.body)) return evaluate();
    return qm::fail(ExpandError::nothing_captured());
  }
  auto rendered = evaluate();
  // A failed evaluation returns before any Backspace is queued, so the user's text stays.
  if (!rendered) return rendered;
  // Delete what was captured before anything is typed: a selection goes with one key, typed
  // characters one key each.
  std::size_t deletes = captured->from_typed ? utf8::count(captured->text) : captured->text.empty() ? 0 : 1;
  output::Output out;
  out.sensitive = rendered->sensitive;
  // Typed text "abc" gives 3 deletes, a selected "abc" gives 1, and empty text gives 0. With 3
  // deletes and 2 rendered pieces, room for 5 is reserved.
  out.pieces.reserve(deletes + rendered->pieces.size());
  out.pieces.insert(out.pieces.end(), deletes, output::Piece(output::KeyCode::Backspace));
  for (output::Piece& piece : rendered->pieces) out.pieces.push_back(std::move(piece));
  return out;
}

RenderResult render_chord(const template_::SecretProvider* secrets, const Chord& chord, template_::Context& context) {
  const Chord* fired = choose_branch(chord, nullptr);
  if (fired == nullptr) {
    return qm::fail(ExpandError::chord_disabled(chord.keys, "no context matches here (no `default: true` branch)"));
  }
  // The body is made ready only after the branch is chosen, so files of other branches are not
  // read.
  return render_chord(secrets, ready_body(*fired), context);
}

}  // namespace config
