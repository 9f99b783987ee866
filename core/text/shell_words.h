// Splitting a command text into words the way a POSIX shell does, without running anything:
// blanks separate words, single quotes keep everything literally, double quotes keep everything
// but a backslash before $ ` " \ or a line feed, and a backslash outside quotes escapes the next
// character (a backslash-newline pair disappears). No expansion of any kind takes place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace shell {

// The words, or "missing closing quote" for an unbalanced quote.
qm::Result<std::vector<std::string>> split_words(std::string_view text);

}  // namespace shell
