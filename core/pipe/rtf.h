// RTF output: the escaping of text, the document of a parsed markdown tree and the table of rows.
// Every document starts with RTF_HEADER (font 0 Helvetica, 12-point text) and ends with one "}".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/pipe/value.h"

struct cmark_node;

namespace pipe_ {

inline constexpr std::string_view RTF_HEADER = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ";

// Appends the RTF form of `text`: braces and backslashes escaped, TAB and LF as control words,
// other ASCII as is, everything else as one \uN? per UTF-16 unit (N signed 16-bit).
void rtf_escape(std::string& out, std::string_view text);

// The RTF document of a markdown tree, written from the tree's enter and exit events.
std::string markdown_rtf(cmark_node* document);

// The RTF table of `rows`, each written with `columns` cells, the header row in bold.
std::string rows_rtf(const Rows& rows, std::size_t columns);

}  // namespace pipe_
