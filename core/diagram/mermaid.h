// Reader of the accepted subset of the mermaid flowchart syntax: a header ("flowchart" or "graph"
// with an optional direction), then chains of nodes and links, several per line between
// semicolons. Only whole lines can be comments ("%%"). The result is laid out, ready to draw.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/diagram/model.h"
#include "core/result.h"

namespace diagram {

// Parses and lays out `source`; `language` must be "mermaid". Errors are the user's message text.
qm::Result<Graph> parse_mermaid(std::string_view language, std::string_view source);

// The next line of `rest`, trimmed, skipping empty lines and lines starting with "%%"; advances
// `rest` past it. None when no such line is left.
std::optional<std::string_view> next_line(std::string_view& rest);

// The next non-empty piece of `rest` up to a ';', trimmed; advances `rest` past it.
std::optional<std::string_view> next_statement(std::string_view& rest);

}  // namespace diagram
