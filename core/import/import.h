// Import conversion: chords from other snippet tools' files (csv, tsv, json, yaml packs, markdown,
// espanso match files), with keys derived where the source has none usable and notes on what was
// skipped or changed. The loader converts `import:` sources in memory; the `import` command writes
// the result into a configuration file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace import_ {

enum class ImportFormat { Csv, Tsv, Json, Yaml, Md, Espanso };

// One converted text chord; `origin` names its source entry as the notes do ("line 3").
struct ImportedChord {
  std::string keys;
  std::string text;
  std::optional<std::string> group;
  std::string origin;
};

struct ImportResult {
  // Text chords in source order, keys unique within the result. The caller checks them against
  // its own chords.
  std::vector<ImportedChord> chords;
  // On skipped or changed items and on a source that cannot be read: the reader's notes first,
  // then the key step's "empty text" notes.
  std::vector<std::string> notes;
  // Every key the conversion made up, in item order; kept source keys are not listed.
  std::vector<std::string> suggested_keys;
};

// "csv", "tsv", "json", "yaml"/"yml", "md"/"markdown", "espanso" after ASCII lower-casing; else none.
std::optional<ImportFormat> parse_format_name(std::string_view name);

// Never fails: a source that cannot be read gives no chords and one note. A leading byte-order
// mark is dropped. The prefix, when given (even empty), is the base of made-up keys.
ImportResult import_chords(ImportFormat format, std::string_view text,
                           const std::optional<std::string>& key_prefix);

}  // namespace import_
