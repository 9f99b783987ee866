// The item the daemon writes when the user saves a chord from the keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace save {

// Two lines, each ended by a line feed: "{indent}- keys: {keys}" and "{indent}  text: {value}",
// the value quoted with every "${" written as "$${" so that the saved text is typed back as it was
// and nothing in it is expanded as a placeholder. Keys that are not plain scalars are quoted.
std::string chord_line_value(std::string_view indent, std::string_view keys, std::string_view text);

// Why `text` cannot be saved as a chord that types it back exactly: a chord's text reads `{enter}`,
// `{tab}`, `{delay:250}` and the other key and pause tokens as key presses and pauses, and has no
// way to write one as plain text. The notice names the first such token; none when the text types
// back as it is.
std::optional<std::string> unsavable_text(std::string_view text);

}  // namespace save
