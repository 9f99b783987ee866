// Where a chord stands in a configuration text, found from the lines alone (the YAML reader's
// positions are gone once records are copied around): its `keys:` line, the line of its `file:` or
// `pipe:` body and the lines of its `contexts:` items. Used for messages and listings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/key_map.h"

namespace config {

// The line, counted from 1, whose `keys:` value (cut at "#", "}" or ",", trimmed, quotes stripped)
// equals `keys`; 0 when there is none.
std::size_t find_chord_line(std::string_view text, std::string_view keys);

// The text without any run of ' and " characters at its start and at its end.
std::string strip_quotes(std::string_view text);

// One text with its `keys:` lines indexed, for finding many chords in the same text;
// find_chord_line builds one. The text must outlive it. Only the lines that hold `keys:` are
// looked at when it is made; the lines around a chord are read when the chord is asked for.
class ChordLines {
 public:
  explicit ChordLines(std::string_view text);
  // Only the lines of these keys are indexed; any other keys are not found. A load asks for the
  // few chords whose messages need lines, so the index stays small. The keys must outlive it.
  ChordLines(std::string_view text, const std::vector<std::string_view>& wanted);
  // As find_chord_line.
  std::size_t chord_line(std::string_view keys) const;
  // The line of the chord's body key (`field` is "file:" or "pipe:"), the chord's keys line when
  // the item has no such line, or 0 when the keys line is not found (a comment after the keys
  // value, for one, hides it).
  std::size_t body_line(std::string_view keys, std::string_view field) const;
  // The chord's line as chord_line gives it and the lines of the dash items under its `contexts:`
  // key, ascending; (0, none) when the chord is not found.
  std::pair<std::size_t, std::vector<std::size_t>> context_lines(std::string_view keys) const;

 private:
  // A line by where it starts in the text and its number, counted from 0.
  struct LineAt {
    std::size_t start = 0;
    std::size_t number = 0;
  };
  LineAt item_start(LineAt line) const;

  // The first line holding a `keys:` value under each of the two readings the searches differ
  // by; nearly always both readings of a line give the same value, which then takes one entry.
  struct FirstLines {
    LineAt chord;  // as find_chord_line reads the value
    LineAt body;   // as body_line reads it
    bool has_chord = false;
    bool has_body = false;
  };
  const FirstLines* first_lines(std::string_view keys) const;
  // The line's first-line entries updated for each reading that gives a value; with `wanted`,
  // only for values already in the index.
  void note(LineAt line, std::optional<std::string_view> chord, std::optional<std::string_view> body, bool wanted);

  std::string_view text_;
  KeyMap<FirstLines, std::string_view> index_;  // keyed by views into the text, or the wanted keys
};

}  // namespace config
