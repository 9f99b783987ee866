// Opening the files that `file:` and `image:` bodies name. A chord may name anything, so a file is
// opened without blocking (a FIFO cannot stall the load or the worker), only a regular file is
// accepted, and at most one byte more than the cap is ever read.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "core/result.h"

namespace config {

// The cap on `file:` contents: 1 MiB.
inline constexpr std::size_t kMaxBodyFileBytes = 1048576;
// The cap on `image:` files, read whole when the configuration loads: screenshots are larger
// than text bodies.
inline constexpr std::size_t kMaxImageFileBytes = 32u << 20;

// An open regular file and its metadata; closed when dropped.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_), stat_(other.stat_) { other.fd_ = -1; }
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  ~OpenFile();

  // The system's error text on failure; a directory gives "Is a directory", any other kind of
  // file that is not regular "not a regular file".
  static qm::Result<OpenFile> open(const std::string& path);

  const struct stat& metadata() const { return stat_; }
  // Up to `limit` bytes from the start (fewer at the end of the file), or the system's error text.
  qm::Result<std::string> read_at_most(std::size_t limit) const;

 private:
  int fd_ = -1;
  struct stat stat_ {};
};

// The whole file if it is regular and at most `cap` bytes (a whole number of MiB), else why not
// ("{path}: ..." is the caller's).
qm::Result<std::string> read_body_file(const std::string& path, std::size_t cap = kMaxBodyFileBytes);

}  // namespace config
