// What the line-editing commands read before they change a file: the configuration under its lock,
// the file's text, today's date for the notes above commented-out lines, and which file holds a
// chord.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/result.h"
#include "core/sys/lock.h"
#include "daemon/config/config_file.h"

namespace cli {

// How every command that changes the configuration starts: the configuration's lock, held from
// the first read to the history entry so that no other writer's change is lost, and the
// configuration as it loads under it.
struct Writing {
  sys::FileLock lock;
  state::ConfigPtr config;
};

// Fails with the lock's message, or with not_loaded(…) when the configuration does not load;
// `load_error_first` reports a configuration that does not load before a lock not taken.
qm::Result<Writing> begin_writing(const std::string& config_path, bool load_error_first = false);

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
