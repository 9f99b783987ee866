// The text changes of the line-editing commands, apart from loading, locking and writing: each takes
// one file's text and gives the new text, or the command's error. A text that ends without a line
// feed is first given one in a way that keeps every value (edit::with_final_line_feed), so adding
// lines after the last one never changes the value that ends the file.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "daemon/agent/insert.h"

namespace cli {

// `set`: the chord's body (and, when `chord.apps` is not empty, its apps) swapped for new lines; a
// one-line flow item becomes a block item carrying its other entries; a chord not written as an
// item is added to the `chords:` block.
std::string set_text(std::string_view text, const agent::NewChord& chord);

// `rm`: the item's lines commented out under "# removed {date} (quillmar rm {keys})". `path` names
// the file in the error.
qm::Result<std::string> rm_text(std::string_view text, std::string_view keys, std::string_view date,
                                std::string_view path);

// `rename`: only the keys value on the item's first line changes.
qm::Result<std::string> rename_text(std::string_view text, std::string_view old_keys, std::string_view new_keys);

// `var set` with the value as it is to be stored (escapes already turned into characters).
qm::Result<std::string> var_set_text(std::string_view text, std::string_view name, std::string_view value);

// `var rm`: the variable's line commented out under a dated note. `path` names the file in the error.
qm::Result<std::string> var_rm_text(std::string_view text, std::string_view name, std::string_view date,
                                    std::string_view path);

}  // namespace cli
