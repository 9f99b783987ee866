// Text placed in HTML or XML (SVG), in element content or a double-quoted attribute, and taken
// back out of pasted HTML.
#pragma once

#include <string>
#include <string_view>

namespace markup {

// Appends `text` with `&`, `<`, `>` and `"` as entities; the apostrophe stays.
void append_escaped(std::string& out, std::string_view text);

// `text` escaped as append_escaped does.
std::string escaped(std::string_view text);

// What a rich text view shows of pasted HTML: the text without its tags (an unclosed tag drops
// the rest), the common entities decoded and any other left as written.
std::string plain_text(std::string_view html);

}  // namespace markup
