// Quoting file paths so that they can be typed into a shell or another application as one word.
#pragma once

#include <string>
#include <string_view>

#include "core/config/escape_mode.h"
#include "core/result.h"

namespace config {

// True when `text` is not empty and holds only ASCII letters, digits and "/._-+:,@%".
bool is_shell_safe(std::string_view text);

// `text` unchanged when it is shell-safe, else in single quotes for a POSIX shell, each single
// quote inside written as '\''.
std::string posix_quote(std::string_view text);

// `path` as it is to be typed in `mode` (Auto counts as None: the caller resolves it first).
// Typed unquoted (None) or in cmd's double quotes, a control character such as a line feed would
// end the command line early, so such a path is refused with an error instead.
qm::Result<std::string> escape_path(std::string_view path, EscapeMode mode);

}  // namespace config
