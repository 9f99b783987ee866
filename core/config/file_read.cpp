/*
 * Delegates the bounded read to the sys layer and turns its error into text for the caller.
 */
#include "core/config/file_read.h"

#include "core/sys/file.h"

namespace config {

qm::Result<std::string> read_body_file(const std::string& path, std::size_t cap) {
  auto bytes = sys::read_file(path, cap);
  if (!bytes) return qm::fail(sys::read_error_text(bytes.error()));
  return std::move(*bytes);
}

}  // namespace config
