// HTML pieces shared by the markdown and the table renderers: the wrapper that gives a pasted
// fragment its charset and font, and the styled table tag that keeps borders visible in editors
// that ignore style sheets.
#pragma once

#include <string>
#include <string_view>

namespace pipe_ {

inline constexpr std::string_view HTML_TABLE_TAG =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
    "style=\"border-collapse:collapse;font-family:Helvetica,Arial,sans-serif\">";

// The fragment inside the charset declaration and the Helvetica div.
std::string wrap_html(std::string_view fragment);

}  // namespace pipe_
