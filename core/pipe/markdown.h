// Markdown as rich text: the source as plain text, an HTML fragment from the CommonMark writer and an
// RTF document, all read with pipe tables and strikethrough as the only extensions.
#pragma once

#include <string>
#include <string_view>

#include "core/output.h"

namespace pipe_ {

// `plain` is the source unchanged, `html` the wrapped fragment, `rtf` the document; nothing else.
output::RichPayload render_markdown(std::string_view markdown);

}  // namespace pipe_
