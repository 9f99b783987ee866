// Arbitrary bytes through the JSON rows reader and the key step; the first byte picks a key prefix.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> prefix;
  if (!text.empty() && text[0] == '!') prefix = "pre";
  import_::import_chords(import_::ImportFormat::Json, text, prefix);
  return 0;
}
