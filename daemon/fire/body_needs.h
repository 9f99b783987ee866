// What a chord's compiled body will ask for when it is evaluated, so the daemon gathers it first:
// the clipboard's text and the prompts to show. The compiled body is looked at, not the text as
// written: a clipboard placeholder may come through a variable or from a `file:` body.
#pragma once

#include <string>
#include <vector>

#include "core/config/render.h"

namespace worker {

// A pipe over the clipboard, or a clipboard placeholder in any template of the body (a `file:`
// body as this firing read it; one that did not load needs nothing).
bool needs_clipboard(const config::ReadyBody& ready);

// The prompt texts of the body's `${input}` placeholders in order, each text once.
std::vector<std::string> chord_prompts(const config::ReadyBody& ready);

}  // namespace worker
