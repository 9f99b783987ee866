// The configuration text with a chord saved from the keyboard: the new item goes at the end of the
// `chords:` list, or replaces the item that already has its keys (block, flow or quoted style),
// and everything else stays as the user wrote it.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace save {

// `text` is the main configuration file's text. The lines come back joined with line feeds and
// one final line feed. Fails when the `chords:` value is written in a form that cannot be edited
// line by line (a flow list over several lines, for example).
qm::Result<std::string> with_saved_chord(std::string_view text, std::string_view keys, std::string_view body);

}  // namespace save
