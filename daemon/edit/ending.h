// Where a block scalar's value depends on what follows its last line. A literal or folded block
// (`|`, `>`) keeps the line feed after its last line, and one with keep chomping (`|+`) also the
// blank lines after it: a file whose last value ends without a line feed, or a `|+` value followed
// by blank lines, reads differently once lines are added behind it. Each edit first makes sure its
// change does not move such an end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace edit {

// `text` ending with a line feed and reading to the same values: a carriage return that ends a
// line without a line feed (the reader ends lines there too) becomes a line feed; a line feed is
// appended where that changes nothing; a block scalar that ends the file gets strip chomping first (`|` becomes
// `|-`, `>+` becomes `>-`), and a last line of blanks without a line feed is dropped when that is
// what keeps the values. An empty text stays empty.
std::string with_final_line_feed(std::string_view original);

// True when the blank lines from byte `from` up to byte `to` of `text` belong to a value (the end
// of a `|+` block): something inserted at `from` would take them away from it.
bool blank_lines_hold_value(std::string_view text, std::size_t from, std::size_t to);

}  // namespace edit
