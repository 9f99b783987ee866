// Reading the files that `file:` and `image:` bodies name. A chord may name anything, so the file
// layer's bounded reader is used: no FIFO stalls the load or the worker, only a regular file is
// accepted, and at most one byte more than the cap is ever read.
#pragma once

#include <cstddef>
#include <string>

#include "core/result.h"

namespace config {

// The cap on `file:` contents: 1 MiB.
inline constexpr std::size_t kMaxBodyFileBytes = 1048576;
// The cap on `image:` files, read whole when the configuration loads: screenshots are larger
// than text bodies.
inline constexpr std::size_t kMaxImageFileBytes = 32u << 20;

// The whole file if it is regular and at most `cap` bytes (a whole number of MiB), else why not
// ("{path}: ..." is the caller's).
qm::Result<std::string> read_body_file(const std::string& path, std::size_t cap = kMaxBodyFileBytes);

}  // namespace config
