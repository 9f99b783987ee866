// Import conversion: chords from other snippet tools' files (csv, tsv, json, yaml packs, markdown,
// espanso match files), with keys derived where the source has none usable and notes on what was
// skipped or changed. The loader converts `import:` sources in memory; the `import` command writes
// the result into a configuration file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records.h"

namespace io {

enum class ImportFormat { Csv, Tsv, Json, Yaml, Md, Espanso };

struct ImportResult {
  std::vector<config::RawChord> chords;  // in source order, keys unique within the result
  std::vector<std::string> notes;        // on skipped or changed items, in source order
  std::vector<std::string> derived;      // the keys that were derived
};

// "csv", "tsv", "json", "yaml"/"yml", "md"/"markdown", "espanso" after ASCII lower-casing; else none.
std::optional<ImportFormat> parse_format_name(std::string_view name);

// Never fails: a source that cannot be read gives no chords and one note.
ImportResult import_chords(ImportFormat format, std::string_view text,
                           const std::optional<std::string>& key_prefix);

}  // namespace io
