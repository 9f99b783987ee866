// A text shown on one line of a row or an instruction: line breaks shown as " ⏎ " and, past the
// limit, cut to that many characters followed by "…".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace doctor {

std::string one_line(std::string_view text, std::size_t limit);

}  // namespace doctor
