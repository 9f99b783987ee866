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

// Whether a character is written as a \u escape in a quoted value (a plain one cannot hold it).
bool needs_unicode_escape(char32_t cp);

// Where the ":" that ends the key of `entry` ("key: value", the key maybe quoted) stands: after a
// quoted key, the first ":" behind its closing quote; else the first ":" that a blank or the end
// follows, or in a flow mapping (`in_flow`) also ",", "}" or "]" (a ":" inside a plain key such as
// `text:keys` is part of it). npos when none.
std::size_t key_end(std::string_view entry, bool in_flow = false);

}  // namespace edit
