// The records of a configuration file as read from YAML: typed, not yet validated. The chord
// compiler and the configuration build give them meaning; nothing ever writes them back (files
// are edited as lines).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/optional_text.h"
#include "core/when/when_spec.h"
#include "core/yaml/value.h"

namespace config {

// A `size:` value: a width, or a text such as "300x200" (validated by the compiler).
struct SizeSpec {
  enum class Kind { Width, Spec };
  Kind kind = Kind::Width;
  std::uint32_t width = 0;
  std::string spec;
  bool operator==(const SizeSpec&) const = default;
};

struct RawContext;

// One chord item, its 23 fields in file-format order.
struct RawChord {
  std::string keys;
  OptionalText text;
  OptionalText md;
  OptionalText table;
  OptionalText diagram;
  OptionalText source;
  OptionalText shape;
  OptionalText color;
  OptionalText fill;
  OptionalText stroke;
  std::optional<SizeSpec> size;
  OptionalText image;
  OptionalText action;
  OptionalText file;
  OptionalText kind;
  OptionalText run;
  OptionalText pipe;
  std::optional<std::uint32_t> timeout_ms;
  std::vector<std::string> apps;
  std::optional<bool> submit;
  OptionalText group;
  std::optional<when::WhenSpec> when;
  std::vector<RawContext> contexts;
  bool operator==(const RawChord&) const = default;
};

// One `contexts:` branch: the fallback mark, its conditions and its body fields.
struct RawContext {
  bool is_default = false;  // the `default:` key
  std::optional<when::WhenSpec> when;
  RawChord body;
  bool operator==(const RawContext&) const = default;
};

// The `clipboard_path:` settings.
struct RawClipPath {
  std::optional<std::string> folder;
  std::optional<std::string> name;
  std::optional<std::string> escape;
  std::optional<std::string> multi;
};

// One configuration file's top-level keys, its 11 fields in file-format order.
struct RawFile {
  std::optional<std::string> super_keys;  // the `super:` key
  std::optional<std::string> inject;
  std::optional<std::string> feedback;
  std::optional<std::string> log;
  std::optional<std::string> save_key;
  std::vector<std::pair<yaml::Value, yaml::Value>> vars;  // names to values, in file order
  std::vector<std::string> include;
  std::vector<RawChord> chords;
  std::optional<RawClipPath> clipboard_path;
  // Each element of `import:` is a list of (format name, path) pairs, in file order.
  std::vector<std::vector<std::pair<std::string, std::string>>> imports;
  std::optional<yaml::Value> secrets;
};

// A YAML snippet pack named under `import:`: chords only.
struct Pack {
  std::vector<RawChord> chords;
};

}  // namespace config
