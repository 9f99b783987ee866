// The secret guard: keeps passwords and tokens out of configuration files. A word looks like a
// secret when it is long, has no blanks and its characters are spread out (high entropy).
#pragma once

#include <string_view>

#include "core/result.h"

namespace edit {

// Trimmed, at least 20 bytes, no white space, and more than 3.5 bits of Shannon entropy per
// character (counted over Unicode scalar values).
bool looks_like_secret(std::string_view word);

// Splits `text` at white space and at ",", ";" and "|", and fails with the guard's message at the
// first word that looks like a secret.
qm::Status refuse_secret_body(std::string_view text);

}  // namespace edit
