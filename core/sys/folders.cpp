/*
 * Walks the path from its first component down, calling mkdir on each longer prefix; EEXIST counts
 * as success.
 */
#include "core/sys/folders.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace sys {

bool create_private_folders(const std::string& folder) {
  std::filesystem::path partial;
  for (const auto& part : std::filesystem::path(folder)) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace sys
