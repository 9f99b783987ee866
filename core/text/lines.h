// The program's one line splitter. A line ends at "\n", a "\r" just before it dropped; a text that
// ends in "\n" has no empty last line, and an empty text has no lines.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace lines {

// The line of `text` starting at `pos`, and `pos` moved past its "\n"; false at the end.
bool next(std::string_view text, std::size_t& pos, std::string_view& line);

// Every line of `text`.
std::vector<std::string_view> split(std::string_view text);

}  // namespace lines
