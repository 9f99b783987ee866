// Scalars as they stand on a configuration line: read back loosely (comment cut, blanks and quote
// marks stripped) to compare keys and names, and written as double-quoted escapes.
#pragma once

#include <string>
#include <string_view>

namespace edit {

// The text before the first " #", trimmed, with every quotation mark (single or double) removed
// from both ends.
std::string clean_scalar(std::string_view text);

// `text` as a double-quoted scalar in JSON escapes, which YAML reads back as `text`; a text of
// several lines becomes one line.
std::string quote_value(std::string_view text);

}  // namespace edit
