// What the line-editing commands read before they change a file: the file's text, today's date
// for the notes above commented-out lines, and which file holds a chord.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/result.h"

namespace cli {

// The whole file as UTF-8 text (bounded like every configuration read); fails with
// "{path}: {reason}".
qm::Result<std::string> read_text_file(const std::string& path);

// Today's local date as "YYYY-MM-DD".
std::string today();

// The file of the first chord with these keys whose file exists on disk; none for keys no such
// chord has (the built-in shape chords live in no file).
std::optional<std::string> find_chord_rows(const config::Config& config, std::string_view keys);

// True when `path` is one of the files the configuration read as configuration (the main file
// and its includes), by cli::same_file.
bool is_config_file(const config::Config& config, const std::string& path);

}  // namespace cli
