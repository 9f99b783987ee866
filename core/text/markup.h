// Text placed in HTML or XML (SVG), in element content or a double-quoted attribute.
#pragma once

#include <string>
#include <string_view>

namespace markup {

// Appends `text` with `&`, `<`, `>` and `"` as entities; the apostrophe stays.
void append_escaped(std::string& out, std::string_view text);

// `text` escaped as append_escaped does.
std::string escaped(std::string_view text);

}  // namespace markup
