// Where the simulated desktop keeps what lasts across processes (keychain items, login items, the
// broker's socket): the folder named by QUILLMAR_DESKTOP, else ~/.quillmar-desktop. A fresh HOME is
// a fresh desktop. The folder is created 0700 and must belong to the user.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace desktop {

// The folder's path, without creating it.
std::string desktop_folder();
// Creates the folder when missing (0700) and checks that it is a directory owned by this user and
// closed to others; gives its path.
qm::Result<std::string> ensure_desktop_folder();

// Writes a file of the folder through a 0600 temporary sibling, flushed, then renamed over it.
qm::Status write_private_file(const std::string& path, const std::string& bytes);
// Reads a whole file; none when it does not exist.
qm::Result<std::optional<std::string>> read_private_file(const std::string& path);

}  // namespace desktop
