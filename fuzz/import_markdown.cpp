// Arbitrary bytes through the markdown snippet reader and the key step.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto result = import_::import_chords(import_::ImportFormat::Md, text, std::nullopt);
  for (const auto& chord : result.chords)
    if (chord.keys.empty() || chord.text.empty()) std::abort();
  return 0;
}
