// Any bytes as a vault file: the reader must fail cleanly, and whatever it accepts must be written
// back in a form that reads to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/vault/base64.h"
#include "core/vault/file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = vault::parse_file(text);
  if (file) {
    auto again = vault::parse_file(vault::file_text(*file));
    if (!again || !(*again == *file)) std::abort();
  }
  // The same bytes as base64: a decoded value re-encodes to exactly the text it came from.
  if (auto bytes = vault::base64_decode(text); bytes && vault::base64_encode(bytes->span()) != text) std::abort();
  return 0;
}
