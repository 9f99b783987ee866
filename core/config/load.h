// Loading a configuration: the main file, then recursively what it imports and includes, gathered
// into a ConfigLoader — variables and chords in their final order, the files read, the warnings,
// the main file's settings and the lines of chords that later messages point at. A load stops at
// the first fatal problem with a ConfigError; lesser problems become warnings. The build turns a
// filled loader into a Config.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/block_queue.h"
#include "core/config/error.h"
#include "core/config/key_map.h"
#include "core/config/records.h"
#include "core/config/shared_text.h"
#include "core/result.h"

namespace config {

// The lines of a chord with contexts in its file: its `keys:` line (0 when not found) and the lines
// of its `contexts:` items.
using ContextLines = std::pair<std::size_t, std::vector<std::size_t>>;

// One chord item with where it came from: `source` indexes ConfigLoader::sources; `origin` names
// an imported chord's entry in its source ("line 3"), empty for a configuration file's chord.
// The lines are found in a configuration file's text for messages; an imported chord has none.
struct LoadedChord {
  RawChord raw;
  std::uint32_t source = 0;
  std::uint32_t body_line = 0;  // of a `file:` or `pipe:` body, counted from 1; 0 when not found
  std::string origin;
  std::shared_ptr<const ContextLines> context_lines;  // a chord with contexts'
};

// A file that chords come from: a configuration file as passed, or an import source's full path.
struct ChordSource {
  SharedText path;  // shared by every chord compiled from the file
  bool imported = false;
};

struct ConfigLoader {
  // Canonical paths of the configuration files being read right now, outermost first; only for
  // finding include cycles.
  std::vector<std::string> open_files;
  // Every file read, in order: configuration files as passed, import sources by their full path.
  std::vector<std::string> files;
  // The configuration files among them (the main file and its includes, as passed), the only files
  // a command may append YAML to; import sources are converted, never edited.
  std::vector<std::string> config_files;
  // (name, value), one per name, in the order of each name's last definition.
  std::vector<std::pair<std::string, std::string>> vars;
  // One per keys text, in the order of each keys' last definition. Each record is read into its
  // place here; the build compiles it there, taking them from the front and giving their memory
  // back as it goes, never holding two copies of the lot.
  BlockQueue<LoadedChord> chords;
  // The keys of `chords`, each with the index in `sources` of the file that defines it, kept as
  // chords come and go so that no file rebuilds them.
  KeyMap<std::uint32_t> chord_keys;
  // The files of `chords`, each once per read.
  std::vector<ChordSource> sources;
  std::vector<std::string> warnings;
  std::optional<std::string> home;  // what "~/" expands to
  std::optional<RawFile> main;      // the main file's record, once it has been read completely

  // An empty loader whose home is home_dir(): the same folder every per-user path uses.
  static ConfigLoader create();

  const std::string& source_path(const LoadedChord& chord) const { return sources[chord.source].path.str(); }
};

// Reads the file at `path` (a file that is not valid UTF-8, not a regular file or too large cannot
// be read: "{path}: cannot read: {why}") and loads it with load_text.
qm::Result<void, ConfigError> load_file(ConfigLoader& loader, const std::string& path);

// Adds one configuration file's text, and everything it imports and includes, to the loader.
// `path` is shown in messages and decides the folder that relative names resolve against.
qm::Result<void, ConfigError> load_text(ConfigLoader& loader, std::string_view text, const std::string& path);

// Msg(path, the error's display): "{path}: duplicate keys 'ab'".
ConfigError error_with_path(const std::string& path, const ConfigError& error);
// Msg(path, message).
ConfigError path_message(const std::string& path, std::string message);

// "~/rest" becomes home joined with rest and "~" becomes home; anything else (~user/x included),
// and everything when home is none, is returned unchanged.
std::string expand_home(const std::string& path, const std::optional<std::string>& home);

}  // namespace config
