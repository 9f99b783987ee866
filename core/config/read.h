// Reading a configuration file's text into its records: a RawFile for the main file and every
// include, a Pack for an imported YAML pack, a RawChord for one chord item. The records are typed
// but not validated; a failure is the text the user sees, with the key path and the line and column
// of the offending node ("chords[2].text: invalid type: sequence, expected a string at line 9
// column 11").
#pragma once

#include <string>
#include <string_view>

#include "core/config/records.h"
#include "core/result.h"
#include "core/yaml/read.h"
#include "core/yaml/value.h"

namespace config {

// Where a reader puts the items of a `chords:` list, in file order.
class ChordSink {
 public:
  // An empty record at the end of the caller's list, for the reader to fill where it stays.
  virtual RawChord& add() = 0;
  // Drops every record added so far: the reading starts over.
  virtual void clear() = 0;

 protected:
  ~ChordSink() = default;
};

// A whole configuration file's text (one YAML document whose top node is a mapping).
qm::Result<RawFile, std::string> read_raw_file(std::string_view text);

// The same with the chord items handed to `chords` (RawFile::chords is left empty); on a failure
// `chords` holds none of them.
qm::Result<RawFile, std::string> read_raw_file(std::string_view text, ChordSink& chords);

// A YAML pack's text: only its `chords:` list is read.
qm::Result<Pack, std::string> read_pack(std::string_view text);

// One chord item, read as an element of a `chords:` list is; `place` (such as "chords[2]") starts
// the key path of a failure.
qm::Result<RawChord, yaml::Error> read_chord_value(const yaml::Value& item, const std::string& place);

// The same for the element at `index` of the list at `list` ("chords"), whose place is put into
// words only on a failure.
qm::Result<RawChord, yaml::Error> read_chord_element(const yaml::Value& item, const std::string& list, std::size_t index);

// The same with the failure formatted and no place prefix.
qm::Result<RawChord, std::string> read_chord(const yaml::Value& item);

}  // namespace config
