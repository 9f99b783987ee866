// Body evaluation: a fired chord's compiled body becomes the Output the daemon types, pastes or
// hands to the sidecar. Placeholders are expanded through the caller's expansion context; bodies
// prepared at load arrive as ready pieces; `file:` bodies are loaded (and cached) first, once a
// firing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/chord.h"
#include "core/output.h"
#include "core/result.h"
#include "core/template/context.h"
#include "core/template/expand_error.h"
#include "core/template/secret_provider.h"

namespace config {

using RenderResult = qm::Result<output::Output, template_::ExpandError>;

// Which captured text a body works on.
enum class CaptureNeed { None, Selection, Last };

// A chord's body as one firing sees it. A `file:` body is read once, when this is made, and kept:
// what is gathered before evaluating (the clipboard, the prompts, the captured text, whether a
// secret may be inside) and the output itself then come from one version of the file, even when
// the file is saved while the chord fires.
struct ReadyBody {
  const Chord* chord = nullptr;  // a chord without branches (a chosen branch's)
  // What evaluates: the file's contents, or the chord's own body. After a failed read, the `file:`
  // body itself, which asks for nothing.
  const ChordBody* body = nullptr;
  std::shared_ptr<const ChordBody> file;  // keeps the file's contents
  bool sensitive = false;                 // a secret may be inside; a file that did not load counts
  std::optional<template_::ExpandError> error;  // why the file did not load
};

ReadyBody ready_body(const Chord& chord);

// The ready bodies of a chord's branches in order, or the chord's own when it has none.
std::vector<ReadyBody> ready_bodies(const Chord& chord);

// A fired chord: the captured text, and the Backspace keys that delete it first. `secrets` is null
// while the vault is locked.
RenderResult render_chord(const template_::SecretProvider* secrets, const ReadyBody& ready, template_::Context& context);

// Evaluation without a front application: the chord, or its default branch when it has branches.
RenderResult render_chord(const template_::SecretProvider* secrets, const Chord& chord, template_::Context& context);

// One body; `keys` name the chord in messages, `sensitive` becomes the output's flag for most kinds.
RenderResult evaluate_body(const template_::SecretProvider* secrets, const std::string& keys, const ChordBody& body,
                           bool sensitive, template_::Context& context);

CaptureNeed body_capture(const ReadyBody& ready);

// True when any of them holds a `${secret:…}`; a `file:` that does not load counts.
bool body_has_secret(const std::vector<ReadyBody>& bodies);

// The same for the chord and its branches, each `file:` read now.
bool body_has_secret(const Chord& chord);

// The body's own templates, in order, not copied.
std::vector<const template_::Segments*> body_items(const ChordBody& body);

}  // namespace config
