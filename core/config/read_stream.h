// Reading a configuration file as libyaml's events arrive: the items of its `chords:` list go
// straight into RawChords, without the Value tree that a file of many chords would otherwise build
// and drop again. Used by read_raw_file and read_pack, which fall back to the tree when this gives
// up, so every failure is still worded by the tree's reader.
#pragma once

#include <string_view>
#include <vector>

#include "core/config/read.h"
#include "core/config/records.h"
#include "core/yaml/value.h"

namespace config {

// The top mapping of `text` in `rest`, except that the items of a `chords:` list are read into
// records that `chords` gives and its entry in `rest` is left an empty list. False on anything the tree's reader must
// see: an alias, a tag on the list or an item, a repeated or wrongly typed chord field, a syntax
// error, a top node that is not a mapping, a second document.
bool stream_file(std::string_view text, yaml::Value& rest, ChordSink& chords);

// Shared with the tree's chord reader: a chord field's number by its key (-1 for none), whether the
// field is a text, and a field read from a Value as a chord item's field is, or with `set_aside` as
// a context's body field is.
inline constexpr int kAppsField = 18;
inline constexpr int kWhenField = 21;
inline constexpr int kContextsField = 22;
int chord_field(std::string_view name);
bool is_text_field(int field);
bool read_chord_field(int field, const yaml::Value& value, RawChord& out, bool set_aside = false);

}  // namespace config
