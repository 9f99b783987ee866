// Creating a new user file: only where nothing stands yet, so a file (or a link) that appeared
// meanwhile is never overwritten or written through.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/result.h"

namespace sys {

// Creates `path` exclusively with `data` (permission bits `mode` less the umask), flushes it and
// its folder. Fails with the errno, EEXIST when anything is there already; a file this call
// created and could not fill is removed again.
qm::Result<void, int> create_file(const std::string& path, std::string_view data, mode_t mode = 0666);

}  // namespace sys
