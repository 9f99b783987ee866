// The menu's super-key switch as a text edit of the main configuration file: the first top-level
// `super:` line is replaced; without one the setting goes in front of everything but a byte-order
// mark, directives and the `---` that starts the document, so the file still reads as one
// document.
#pragma once

#include <string>
#include <string_view>

namespace worker {

// `text` with its `super:` setting made "super: {combination}".
std::string with_super_line(std::string_view text, std::string_view combination);

}  // namespace worker
