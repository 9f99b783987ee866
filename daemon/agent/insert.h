// Appending chord items to a configuration text as lines, leaving every other line as it was:
// files are edited, never re-serialised.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

// One chord to be written as a list item.
struct NewChord {
  std::string keys;
  std::string kind;               // the body key: "text", "md", "table", ...
  std::string body;
  std::vector<std::string> apps;  // an `apps:` line is written when not empty
};

// `text` as a JSON string literal, which is also a YAML double-quoted scalar that reads back as
// `text`: DEL, the C1 controls, U+2028, U+2029, U+FFFE and U+FFFF are escaped too.
std::string quote(std::string_view text);

// True when `text` reads back from YAML as the same text when written bare: no indicator at its
// start, nothing that starts a comment or a mapping, no control or line-break characters (U+2028
// and U+2029 included), no blanks at its ends
// and nothing the core schema would read as a null, a boolean or a number.
bool is_plain_scalar(std::string_view text);

// `text` bare when it is a plain scalar, else quoted; keys and names written by the commands.
std::string scalar(std::string_view text);

// The item's lines, each starting with `indent`: "- keys:", then "  apps:" when there are apps,
// then the body under its kind.
std::string render_chord(std::string_view indent, const NewChord& chord);

// `text` with the item added after the last item of its top-level `chords:` block (in that block's
// indentation), or with a `chords:` block appended when it has none.
std::string insert_chord(std::string_view text, const NewChord& chord);
// The same for several items, in order, in one pass over the text: the text that adding them one
// by one gives, in time linear in the text and the items.
std::string insert_chords(std::string_view text, std::span<const NewChord> chords);

}  // namespace agent
