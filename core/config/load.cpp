#include "core/config/load.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <unordered_set>

#include "core/config/file_text.h"
#include "core/config/home.h"
#include "core/config/lines.h"
#include "core/config/read.h"
#include "core/import/import.h"
#include "core/text/utf8.h"
#include "core/yaml/typed.h"

namespace config {
namespace {

namespace fs = std::filesystem;

std::string_view without_bom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

// A variable's value as text; none for a null, a list, a mapping or a tagged value.
std::optional<std::string> var_text(const yaml::Value& v) {
  switch (v.kind) {
    case yaml::Value::Kind::Bool: return std::string(v.boolean ? "true" : "false");
    case yaml::Value::Kind::Int: return yaml::integer_text(v);
    case yaml::Value::Kind::Float: return yaml::float_text(v.number);
    case yaml::Value::Kind::Text: return v.text;
    default: return std::nullopt;
  }
}

// The folder that names in `path` resolve against: its parent, "." for a root, "" for a bare name.
fs::path folder_of(const std::string& path) {
  fs::path p(path);
  if (p.empty() || !p.has_relative_path()) return ".";
  return p.parent_path();
}

// An include or import name as a path: home expanded, then joined to the naming file's folder
// unless absolute.
std::string full_path(const std::string& name, const fs::path& folder, const std::optional<std::string>& home) {
  std::string expanded = expand_home(name, home);
  if (expanded.empty() || expanded[0] != '/') return (folder / expanded).string();
  return expanded;
}

// A file's chord items, each read into its place at the end of the loader's chords. A record is
// complete once the next one is asked for (or the read is over, `finish`); whether later messages
// need its lines is noted then, while it is still in the cache, so that no pass over every whole
// record follows the read.
class ChordsInto final : public ChordSink {
 public:
  ChordsInto(ConfigLoader& loader, std::uint32_t source, std::size_t first)
      : loader_(loader), source_(source), first_(first) {}
  RawChord& add() override {
    if (loader_.chords.size() > first_) take(loader_.chords.size() - 1);
    LoadedChord& chord = loader_.chords.emplace_back();
    chord.source = source_;
    return chord.raw;
  }
  void clear() override {
    loader_.chords.truncate(first_);
    with_lines_.clear();
    line_keys_.clear();
  }
  // Takes the last record; after it, every record of the file has been taken.
  void finish() {
    if (loader_.chords.size() > first_) take(loader_.chords.size() - 1);
  }

  // The chords (indexes into the loader's chords) whose lines later messages point at.
  const std::vector<std::size_t>& with_lines() const { return with_lines_; }
  // Their keys, viewing the records' own (a record stays where it is written).
  const std::vector<std::string_view>& line_keys() const { return line_keys_; }

 private:
  void take(std::size_t index) {
    const RawChord& chord = loader_.chords[index].raw;
    if (chord.file || chord.pipe || !chord.contexts.empty()) {
      with_lines_.push_back(index);
      line_keys_.push_back(chord.keys);
    }
  }

  ConfigLoader& loader_;
  std::uint32_t source_;
  std::size_t first_;
  std::vector<std::size_t> with_lines_;
  std::vector<std::string_view> line_keys_;
};

void load_imports(ConfigLoader& loader, const RawFile& file, const fs::path& folder) {
  for (const auto& element : file.imports) {
    for (const auto& [format, source] : element) {
      std::string full = full_path(source, folder, loader.home);
      auto read = read_text_file(full);
      if (!read.ok()) {
        loader.warnings.push_back(fmt::format("import {}: {} (skipped)", full, read.error()));
        continue;
      }
      std::string_view text = without_bom(*read);
      loader.files.push_back(full);
      auto kind = import_::parse_format_name(format);
      if (!kind) {
        loader.warnings.push_back(fmt::format("import {}: unknown format '{}'", full, format));
        continue;
      }
      import_::ImportResult result = import_::import_chords(*kind, text, std::nullopt);
      for (const std::string& note : result.notes) loader.warnings.push_back(fmt::format("import {}: {}", full, note));
      auto from = static_cast<std::uint32_t>(loader.sources.size());
      loader.sources.push_back(ChordSource{full, true});
      // The converter gives unique keys, so the kept set can take each chord as it is appended.
      for (import_::ImportedChord& imported : result.chords) {
        if (loader.chord_keys.count(imported.keys) != 0) {
          loader.warnings.push_back(fmt::format("import {}: '{}' clashes with your chord (kept yours)", full, imported.keys));
          continue;
        }
        loader.chord_keys.try_emplace(imported.keys, from);
        LoadedChord& chord = loader.chords.emplace_back();
        chord.raw.keys = std::move(imported.keys);
        chord.raw.text = std::move(imported.text);
        chord.raw.group = std::move(imported.group);
        chord.source = from;
        chord.origin = std::move(imported.origin);
      }
    }
  }
}

}  // namespace

ConfigLoader ConfigLoader::create() {
  ConfigLoader loader;
  loader.home = home_dir();
  return loader;
}

ConfigError error_with_path(const std::string& path, const ConfigError& error) {
  return ConfigError::msg(path, error.message());
}

ConfigError path_message(const std::string& path, std::string message) { return ConfigError::msg(path, std::move(message)); }

std::string expand_home(const std::string& path, const std::optional<std::string>& home) {
  if (!home) return path;
  if (path == "~") return *home;
  if (path.size() >= 2 && path[0] == '~' && path[1] == '/') return (fs::path(*home) / path.substr(2)).string();
  return path;
}

qm::Result<void, ConfigError> load_file(ConfigLoader& loader, const std::string& path) {
  auto text = read_text_file(path);
  if (!text.ok()) return qm::fail(ConfigError::read(path, text.error()));
  return load_text(loader, *text, path);
}

qm::Result<void, ConfigError> load_text(ConfigLoader& loader, std::string_view text, const std::string& path) {
  text = without_bom(text);
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) canonical = path;
  for (const std::string& open : loader.open_files) {
    if (fs::path(open) == canonical) return qm::fail(ConfigError::include_cycle(path));
  }
  loader.open_files.push_back(canonical.string());
  loader.files.push_back(path);
  loader.config_files.push_back(path);

  // The file's chords are read straight into the loader, after those of the files before it.
  const std::size_t first = loader.chords.size();
  auto source = static_cast<std::uint32_t>(loader.sources.size());
  ChordsInto into(loader, source, first);
  RawFile file;
  if (!utf8::trim(text).empty()) {
    auto read = read_raw_file(text, into);
    if (!read.ok()) return qm::fail(ConfigError::msg(path, read.error()));
    file = std::move(read).value();
    into.finish();
  }
  if (file.secrets) {
    loader.warnings.push_back(fmt::format(
        "{}: `secrets:` providers were removed; store values with `quillmar secret set` and use ${{secret:NAME}}", path));
  }

  // A name defined again moves to the end. The file's names are gathered first and the earlier
  // pairs dropped in one pass, so that a file with many variables does not load in quadratic time.
  std::vector<std::pair<std::string, std::string>> file_vars;
  for (const auto& [key, value] : file.vars) {
    const yaml::Value& name = yaml::untag(key);
    if (name.kind != yaml::Value::Kind::Text) return qm::fail(path_message(path, "vars: names must be strings"));
    auto value_text = var_text(value);
    if (!value_text) return qm::fail(path_message(path, fmt::format("vars.{}: must be a scalar", name.text)));
    file_vars.emplace_back(name.text, std::move(*value_text));
  }
  // Within the file too only a name's last definition counts (`!a x` and `!b x` are one name).
  std::unordered_set<std::string> file_names;
  std::vector<std::pair<std::string, std::string>> last_defined;
  for (auto it = file_vars.rbegin(); it != file_vars.rend(); ++it) {
    if (file_names.insert(it->first).second) last_defined.push_back(std::move(*it));
  }
  std::erase_if(loader.vars, [&](const auto& p) { return file_names.count(p.first) != 0; });
  loader.vars.insert(loader.vars.end(), std::make_move_iterator(last_defined.rbegin()),
                     std::make_move_iterator(last_defined.rend()));

  fs::path folder = folder_of(path);

  std::optional<ChordLines> lines;  // built when some chord needs it
  // The keys this file defines again: their earlier chords are dropped in one pass below.
  std::unordered_set<std::string> replaced;
  loader.sources.push_back(ChordSource{path, false});
  // One pass over the keys alone, after the read: the index's cache misses overlap here, where
  // between the parser's work each would stall on its own.
  loader.chord_keys.reserve(loader.chords.size());
  constexpr std::size_t kAhead = 8;  // keys whose index slots are fetched ahead of their turn
  for (std::size_t i = first; i < loader.chords.size(); ++i) {
    // The record a step further is fetched first, so that hashing its keys for the prefetch does
    // not wait on it.
    if (i + 2 * kAhead < loader.chords.size()) __builtin_prefetch(&loader.chords[i + 2 * kAhead].raw.keys);
    if (i + kAhead < loader.chords.size()) loader.chord_keys.prefetch(loader.chords[i + kAhead].raw.keys);
    const std::string& keys = loader.chords[i].raw.keys;
    // Keys already defined by this very read of the file are a duplicate; by another, replaced.
    auto [known, fresh] = loader.chord_keys.try_emplace(keys, source);
    if (!fresh) {
      if (known->second == source) return qm::fail(error_with_path(path, ConfigError::duplicate_keys(keys)));
      known->second = source;
      replaced.insert(keys);
    }
  }
  if (!into.line_keys().empty()) lines.emplace(text, into.line_keys());  // only these chords' lines
  for (std::size_t i : into.with_lines()) {
    LoadedChord& loaded = loader.chords[i];
    const RawChord& chord = loaded.raw;
    if (chord.file || chord.pipe) {
      loaded.body_line = static_cast<std::uint32_t>(lines->body_line(chord.keys, chord.file ? "file:" : "pipe:"));
    }
    if (!chord.contexts.empty()) {
      loaded.context_lines = std::make_shared<const ContextLines>(lines->context_lines(chord.keys));
    }
  }
  // Keys are unique within a file, so dropping every replaced chord of the files before at once
  // gives the same order as replacing them one by one, in linear time.
  if (!replaced.empty()) {
    loader.chords.erase_if(
        [&](const LoadedChord& c) { return c.source != source && replaced.count(c.raw.keys) != 0; });
  }

  load_imports(loader, file, folder);

  for (const std::string& name : file.include) {
    auto included = load_file(loader, full_path(name, folder, loader.home));
    if (!included.ok()) return included;
  }

  if (loader.open_files.size() == 1) loader.main = std::move(file);
  loader.open_files.pop_back();
  return {};
}

}  // namespace config
