#include "core/io/import.h"

#include "core/text/utf8.h"

namespace io {

std::optional<ImportFormat> parse_format_name(std::string_view name) {
  std::string n = utf8::ascii_lower(name);
  if (n == "csv") return ImportFormat::Csv;
  if (n == "tsv") return ImportFormat::Tsv;
  if (n == "json") return ImportFormat::Json;
  if (n == "yaml" || n == "yml") return ImportFormat::Yaml;
  if (n == "md" || n == "markdown") return ImportFormat::Md;
  if (n == "espanso") return ImportFormat::Espanso;
  return std::nullopt;
}

// Placeholder until the format readers land: every source converts to nothing, with a note.
ImportResult import_chords(ImportFormat, std::string_view, const std::optional<std::string>&) {
  ImportResult result;
  result.notes.push_back("import conversion is not available yet");
  return result;
}

}  // namespace io
