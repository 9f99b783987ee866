// The packs the menu offers: the entries of the main file's `include:` block (on or off, in file
// order), then the regular .yml/.yaml files of the `packs` folder that no entry names, in byte
// order, off.
// Also the one place that creates a missing configuration file before the daemon edits or opens it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "daemon/save/include_list.h"

namespace state {

// One pack row: its text as written in `include:` (or "packs/<file>") and whether it is on.
using PackEntry = save::IncludeEntry;

// What the menu shows about the configuration: its chord count, or the last load error.
using MenuStatus = std::variant<std::size_t, std::string>;

// Walks a packs folder: the next "packs/<name>" of a regular file (or a link to one) whose name
// ends in .yml or .yaml, skipping unreadable entries, folders and names that hold a line break (a
// menu row and an `include:` line are one line each); none after the last.
std::optional<std::string> pack_entry(std::filesystem::directory_iterator& entries);

// The menu's pack rows for the configuration at `config_path`.
std::vector<PackEntry> list_packs(const std::string& config_path);

// Creates the configuration file at `path` from the starter text when nothing exists there (never
// through a dangling link): true when this call created the file. With `wait` false a lock that
// another holds means nothing is written.
bool write_starter_if_missing(const std::string& path, bool wait = true);

}  // namespace state
