// HTML pieces shared by the markdown and the table renderers: the wrapper that gives a pasted
// fragment its charset and font, and the styled table tag that keeps borders visible in editors
// that ignore style sheets.
#pragma once

#include <string_view>

namespace pipe_ {

inline constexpr std::string_view HTML_TABLE_TAG =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
    "style=\"border-collapse:collapse;font-family:Helvetica,Arial,sans-serif\">";

// What goes around every fragment: the charset declaration and the Helvetica div. The renderers
// write the fragment between the two in one text, so that it is never copied into a wrapper.
inline constexpr std::string_view HTML_WRAP_OPEN =
    "<meta charset=\"utf-8\"><div style=\"font-family:Helvetica,Arial,sans-serif\">";
inline constexpr std::string_view HTML_WRAP_CLOSE = "</div>";

}  // namespace pipe_
