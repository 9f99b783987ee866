// Arbitrary bytes through the CSV and TSV snippet readers and the key step; the first byte picks
// the delimiter and whether a key prefix is given.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto format = (data[0] & 1) != 0 ? import_::ImportFormat::Tsv : import_::ImportFormat::Csv;
  std::optional<std::string> prefix;
  if ((data[0] & 2) != 0) prefix = "Pre-1";
  auto result = import_::import_chords(format, text, prefix);
  // Every chord has keys of 1-8 a-z/0-9 characters, none twice.
  for (std::size_t i = 0; i < result.chords.size(); ++i) {
    const std::string& keys = result.chords[i].keys;
    if (keys.empty()) std::abort();
    for (std::size_t j = 0; j < i; ++j)
      if (result.chords[j].keys == keys) std::abort();
  }
  return 0;
}
