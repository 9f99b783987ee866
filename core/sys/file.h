// Reading a whole file through one close-on-exec descriptor. Callers word their own messages from
// the errno this gives back.
#pragma once

#include <string>

#include "core/result.h"

namespace sys {

struct ReadFlags {
  bool no_follow = false;  // refuse a symbolic link in the last component (ELOOP)
};

// The file's bytes, or the errno of the failed open or read.
qm::Result<std::string, int> read_whole_file(const std::string& path, ReadFlags flags = {});

}  // namespace sys
