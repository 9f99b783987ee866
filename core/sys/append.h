// A log that is only ever appended to (the history's change log): opened for reading its tail and
// appending whole lines, a regular file only, never blocking on a FIFO, close-on-exec. Appends of
// several processes are serialised by the caller's lock (lock.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/sys/file.h"

namespace sys {

class AppendFile {
 public:
  AppendFile(AppendFile&& other) noexcept : fd_(other.fd_), stat_(other.stat_) { other.fd_ = -1; }
  AppendFile& operator=(AppendFile&&) = delete;
  AppendFile(const AppendFile&) = delete;
  ~AppendFile();

  // Creates the file with `mode` (less the umask) when missing; an existing file whose bits are
  // wider than `mode` is narrowed to them, never widened.
  static qm::Result<AppendFile, ReadError> open(const std::string& path, mode_t mode);

  const struct stat& metadata() const { return stat_; }
  // Up to `len` bytes from `offset` (fewer only at the end of the file).
  qm::Result<std::string, int> read_at(std::uint64_t offset, std::size_t len) const;
  // Writes all of `data` at the end of the file.
  qm::Result<void, int> append(std::string_view data) const;

 private:
  AppendFile() = default;
  int fd_ = -1;
  struct stat stat_ {};
};

}  // namespace sys
