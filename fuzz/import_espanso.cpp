// Arbitrary bytes through the espanso match-file reader and the key step.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  import_::import_chords(import_::ImportFormat::Espanso, std::string_view(reinterpret_cast<const char*>(data), size),
                    std::nullopt);
  return 0;
}
