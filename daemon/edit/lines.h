// Configuration files as lists of text lines: the commands find, replace, comment out and insert
// whole lines and join them back, so comments, blank lines and the user's quoting survive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace edit {

// Owned copies of the text's lines as lines::split gives them, for editing.
std::vector<std::string> owned_lines(std::string_view text);

// The lines with a line feed between each two, and one after the last when `final_line_feed` is
// set or the joined text is not empty.
std::string join_lines(const std::vector<std::string>& lines, bool final_line_feed);

// Bytes of (Unicode) white space at the start of the line; a tab counts as one.
std::size_t indentation(std::string_view line);

// Empty or white space only.
bool is_blank(std::string_view line);

}  // namespace edit
