// Private folders: per-user state (the instance lock, the logs) is nobody else's.
#pragma once

#include <string>

namespace sys {

// Creates the missing folders of `folder`, each 0700, from the first missing ancestor down.
// False when one could not be made.
bool create_private_folders(const std::string& folder);

}  // namespace sys
