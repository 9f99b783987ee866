// How chord keys and chord previews are made fit for the overlay's one line (also used for the
// status item's tooltip and warning line): line breaks shown as a return symbol, long texts cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace overlay {

// Every line break ("\r\n", "\n" or "\r") shown as " ⏎ "; when that has more than `limit`
// characters, its first `limit` characters followed by "…".
std::string preview_line(std::string_view text, std::size_t limit);

// The words of `text` (split at Unicode white space) joined by single blanks.
std::string collapse_spaces(std::string_view text);

}  // namespace overlay
