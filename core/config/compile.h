// The chord compiler: one chord item as read (a RawChord) becomes a Chord. A wrong chord fails the
// whole load with a ConfigError; a diagram or image that cannot be made gives a Disabled body; a
// `file:` not there yet and contexts that can never fire only add warnings to the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/config/chord.h"
#include "core/config/error.h"
#include "core/config/load.h"
#include "core/config/records.h"
#include "core/result.h"

namespace config {

// What the build lends the compiler.
struct CompileContext {
  const VarSegments& vars;  // parsed, unexpanded variables
  VarSegments& cache;       // fully expanded variables
  std::shared_ptr<const VarSegments> shared_vars;  // kept by every `file:` body
  ConfigLoader& loader;     // home, warnings
  // What one load has learnt of each `file:` body's file (found, holds a secret), so that a file
  // named by many chords is looked at once.
  struct BodyFile {
    bool found = false;
    std::optional<bool> has_secret;  // asked only for kinds other than image
  };
  std::unordered_map<std::string, BodyFile> body_files{};
  // The folder of the source path last asked for (a file's chords come one after another), so
  // that the path is taken apart once per file, not once per chord.
  std::string folder_source{};
  std::string folder{};
};

// Where a chord stands in its configuration file, for messages (LoadedChord): a `file:` or `pipe:`
// body's line (0 when not found) and a chord with contexts' lines (null when not known).
struct ChordPlace {
  std::size_t body_line = 0;
  const ContextLines* context_lines = nullptr;
};

// source_folder(source_path), remembered in the context.
const std::string& folder_of_source(CompileContext& context, const std::string& source_path);

// The record is consumed: its texts move into `out`, a default Chord that the caller has already
// put where it is kept, so that a chord is never moved once made.
qm::Result<void, ConfigError> compile_chord(RawChord&& raw, const SharedText& source_path, ChordPlace place,
                                           CompileContext& context, Chord& out);

// Every segment is Text, Key or Delay: nothing waits for the moment of firing.
bool is_static(const template_::Segments& segments);
// Some segment is a `${secret:…}`.
bool has_provider(const template_::Segments& segments);

// Parses `text` and substitutes the configuration variables; an unknown provider names the chord.
qm::Result<template_::Segments, ConfigError> compile_template(CompileContext& context, std::string_view keys,
                                                             std::string_view text, bool keys_on);

// A colour value with its variables substituted; anything that needs the moment of firing fails.
qm::Result<std::optional<std::string>, ConfigError> parse_colour(CompileContext& context, std::string_view keys,
                                                                 const std::optional<std::string>& value);

// Width and height in pixels, or the size message.
qm::Result<diagram::ShapeSize> parse_size(const SizeSpec& size);

// `value` with "~" expanded; joined to `base` unless absolute.
std::string resolve_file_path(const ConfigLoader& loader, const std::string& base, const std::string& value);

// The folder of a source path that names relative files: its parent, "." when it has none.
std::string source_folder(const std::string& source_path);

FileKind file_kind_by_extension(std::string_view path);
// The extension of the path's file name is "svg" in any letter case (a name such as ".svg" has none).
bool has_svg_extension(std::string_view path);
qm::Result<FileKind> parse_file_kind(const std::optional<std::string>& value, FileKind by_extension);

struct ParsedPipe {
  std::vector<const pipe_::Filter*> stages;
  pipe_::PipeSource source = pipe_::PipeSource::Clipboard;
  ChordKind kind = ChordKind::Text;
};
qm::Result<ParsedPipe> parse_pipe(std::string_view text);

// True when the file (at most 1 MiB) holds "${secret:".
bool file_has_secret(const std::string& path);

// The longest `{delay:N}` a chord may type: far above any typing use, and short enough that one
// chord never holds the daemon's typing for long.
inline constexpr std::uint32_t MAX_DELAY_MS = 60000;
// "delay of {} ms is too long (at most 60000 ms)" for the first delay past MAX_DELAY_MS.
std::optional<std::string> delay_problem(const template_::Segments& segments);

// ChordError(keys, message): "chord '{keys}': {message}".
ConfigError chord_problem(std::string keys, std::string message);
// "{path}:{line}".
std::string file_line(std::string_view path, std::size_t line);
// ChordError(keys, "context {number} ({path}:{line}): {message}").
ConfigError context_error(std::string keys, std::string_view path, std::size_t number, std::size_t line,
                          std::string_view message);

}  // namespace config
