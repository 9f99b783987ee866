// Line diff of two versions of a text file, for the hand-edit summaries and `show`: a longest
// common subsequence over whole lines after the common head and tail are taken off. A middle part
// too large for the table (more than max_diff_cells) is given as all removals, then all additions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace history {

inline constexpr std::size_t max_diff_cells = 4'000'000;

// Each line is " " (in both), "-" (old only) or "+" (new only) followed by the line's text.
std::vector<std::string> line_diff(std::string_view old_text, std::string_view new_text);

}  // namespace history
