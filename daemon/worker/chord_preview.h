// What the overlay previews for a chord while its keys are typed: its text as written with every
// secret masked, or a label for the kinds that have no text to show.
#pragma once

#include <string>
#include <string_view>

#include "core/config/chord.h"

namespace worker {

// "[diagram]", "[image]", "[clipboard as path]", or the body as written with each
// "${secret:…}" shown as "••••".
std::string chord_preview_text(const config::Chord& chord);

// The text with each "${secret:…}" placeholder replaced by the mask; an unclosed one hides the rest.
std::string mask_secrets(std::string_view text);

}  // namespace worker
