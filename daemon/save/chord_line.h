// The item the daemon writes when the user saves a chord from the keyboard.
#pragma once

#include <string>
#include <string_view>

namespace save {

// Two lines, each ended by a line feed: "{indent}- keys: {keys}" and "{indent}  text: {value}",
// the value quoted with every "${" written as "$${" so that the saved text is typed back as it was
// and nothing in it is expanded as a placeholder. Keys that are not plain scalars are quoted.
std::string chord_line_value(std::string_view indent, std::string_view keys, std::string_view text);

}  // namespace save
