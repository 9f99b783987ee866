// Reading a configuration or snippet file whole, safely: only a regular file is read (a FIFO or a
// device named by mistake must not block a load), the size is bounded, and the text must be UTF-8.
#pragma once

#include <cstddef>
#include <string>

#include "core/result.h"

namespace config {

// Configuration and snippet files larger than this are refused.
inline constexpr std::size_t kMaxFileBytes = 4u << 20;

// The file's bytes as text, or why it cannot be read: the system's error text ("No such file or
// directory", "Is a directory"), "not a regular file", "larger than 4 MiB" or "not valid UTF-8".
qm::Result<std::string, std::string> read_text_file(const std::string& path);

}  // namespace config
