// What a configuration text says, apart from how it is written: an edit of one chord or variable
// must leave every other value of the file reading exactly as before, and these are the tests of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/yaml/read.h"
#include "core/yaml/value.h"

namespace edit {

// The document of a configuration file's text as the loader reads it: a byte-order mark taken off
// first (the reader then takes off one more). `skipped` gives the bytes taken off in all.
qm::Result<yaml::Value, yaml::Error> read_as_loaded(std::string_view text, std::size_t* skipped = nullptr);

// The same kind and value, recursively; positions, quoting and scalar styles do not count.
bool same_value(const yaml::Value& a, const yaml::Value& b);

// Both texts read as YAML documents with the same values. False when either does not read.
bool same_document(std::string_view a, std::string_view b);

// What an edit is about: the chords with these keys (a rename names the old and the new keys) and
// the variable with this name.
struct EditScope {
  std::vector<std::string> chord_keys;
  std::optional<std::string> var;
  // When not empty: the first chord of `chord_keys` keeps every entry but these (a set swaps the
  // body, and maybe the apps, of an item that also has conditions and a group).
  std::vector<std::string> own_changes;
};

// None when everything in `before` outside `scope` reads the same in `after`: the settings, every
// other chord item (in order) and every other variable. Else what differs, for the user: "chord
// 'ab'", "var 'me'" or "setting 'super'". Texts that do not read as YAML are left to the load.
std::optional<std::string> changed_elsewhere(std::string_view before, std::string_view after, const EditScope& scope);

// The last check of every line edit before its commit: fails with "not changed: the edit would also
// change {what} in {path}; edit the file by hand" when changed_elsewhere finds a difference.
qm::Status refuse_changes_elsewhere(std::string_view before, std::string_view after, const EditScope& scope,
                                    std::string_view path);

}  // namespace edit
