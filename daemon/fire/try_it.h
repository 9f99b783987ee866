// What a chord puts out now, evaluated as a firing would (no prompt is asked, no secret read):
// the Doctor's Try it window waits for this text, not for the chord's template.
#pragma once

#include <optional>
#include <string>

#include "core/config/config.h"
#include "core/config/render.h"

namespace worker {

// With the configuration's env file and `clipboard_text` as the clipboard.
config::RenderResult render_for_try_it(const config::Chord& chord, std::optional<std::string> clipboard_text);

}  // namespace worker
