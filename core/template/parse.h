// The template parser: one left-to-right pass that turns a template's text into segments.
// `${…}` placeholders are always recognised; `{name}` key tokens and `{delay:N}` only with keys on
// (a table body, for one, has keys off). Unrecognised tokens stay literal text, never errors.
#pragma once

#include <string_view>

#include "core/result.h"
#include "core/template/error.h"
#include "core/template/segment.h"

namespace template_ {

// Fails only on a `${` with no later `}`: Unterminated carrying the whole text.
qm::Result<Segments, TemplateError> parse(std::string_view text, bool keys);

}  // namespace template_
