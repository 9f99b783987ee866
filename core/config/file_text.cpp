#include "core/config/file_text.h"

#include <cstdint>
#include <cstring>

#include "core/sys/file.h"
#include "core/text/utf8.h"

namespace config {
namespace {

// utf8::is_valid over the runs of non-ASCII bytes only. A configuration is mostly ASCII, which is
// skipped eight bytes at a time; an ASCII byte is never part of a longer sequence, so a sequence
// cut short by one still fails inside its run.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    for (std::uint64_t word = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
    }
    while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    std::size_t end = i;
    while (end < n && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
    if (!utf8::is_valid(text.substr(i, end - i))) return false;
    i = end;
  }
  return true;
}

}  // namespace

qm::Result<std::string, std::string> read_text_file(const std::string& path) {
  auto text = sys::read_file(path, kMaxFileBytes);
  if (!text) return qm::fail(sys::read_error_text(text.error()));
  if (!valid_utf8(*text)) return qm::fail("not valid UTF-8");
  return std::move(*text);
}

}  // namespace config
