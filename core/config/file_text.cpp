#include "core/config/file_text.h"

#include "core/sys/file.h"
#include "core/text/utf8.h"

namespace config {

qm::Result<std::string, std::string> read_text_file(const std::string& path) {
  auto text = sys::read_file(path, kMaxFileBytes);
  if (!text) return qm::fail(sys::read_error_text(text.error()));
  if (!utf8::is_valid(*text)) return qm::fail("not valid UTF-8");
  return std::move(*text);
}

}  // namespace config
