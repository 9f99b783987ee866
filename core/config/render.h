// Body evaluation: a fired chord's compiled body becomes the Output the daemon types, pastes or
// hands to the sidecar. Placeholders are expanded through the caller's expansion context; bodies
// prepared at load arrive as ready pieces; `file:` bodies are loaded (and cached) first.
#pragma once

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

// The entry for a fired chord: the default branch when it has branches (the daemon hands over the
// branch it matched itself), the captured text, and the Backspace keys that delete it first.
// `secrets` is null while the vault is locked.
RenderResult render_chord(const template_::SecretProvider* secrets, const Chord& chord, template_::Context& context);

// Loads a `file:` body, then evaluates the body.
RenderResult render_loaded(const template_::SecretProvider* secrets, const Chord& chord, template_::Context& context);

// One body; `keys` name the chord in messages, `sensitive` becomes the output's flag for most kinds.
RenderResult evaluate_body(const template_::SecretProvider* secrets, const std::string& keys, const ChordBody& body,
                           bool sensitive, template_::Context& context);

CaptureNeed body_capture(const Chord& chord);

// True when the chord (any branch) holds a `${secret:…}`; a `file:` that does not load counts.
bool body_has_secret(const Chord& chord);

// The body's own templates, in order, not copied.
std::vector<const template_::Segments*> body_items(const ChordBody& body);

}  // namespace config
