// Pieces straight from a template that holds nothing to resolve: bodies the compiler and the
// file-body loader prepare once, ahead of any firing.
#pragma once

#include <vector>

#include "core/output.h"
#include "core/template/segment.h"

namespace config {

// One piece per Text, Key and Delay segment, in order. Callers hand over only templates made of
// those three kinds; any other segment would need the moment of firing and is left out.
std::vector<output::Piece> static_output(const template_::Segments& segments);
// The same, the texts moved out of `segments`.
std::vector<output::Piece> static_output(template_::Segments&& segments);

}  // namespace config
