// Reading a user's file: only a regular file, opened without blocking and close-on-exec, and never
// more than a cap. A name may point anywhere (a FIFO, /dev/zero, a directory); none of them can stall
// or exhaust the program. Failures carry the errno or the reason; callers word their own messages.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "core/result.h"

namespace sys {

// Why a read was refused.
struct ReadError {
  enum class Kind { System, NotRegular, TooLarge };
  Kind kind = Kind::System;
  int code = 0;          // the errno when kind is System (EISDIR for a directory)
  std::size_t cap = 0;   // the cap that was passed when kind is TooLarge
};

// "No such file or directory", "Is a directory", "not a regular file", "larger than 4 MiB".
std::string read_error_text(const ReadError& error);

struct OpenFlags {
  bool no_follow = false;  // refuse a symbolic link in the last component (ELOOP)
};

// An open regular file and its metadata; closed when dropped.
class RegularFile {
 public:
  RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), stat_(other.stat_) { other.fd_ = -1; }
  RegularFile& operator=(RegularFile&&) = delete;
  RegularFile(const RegularFile&) = delete;
  ~RegularFile();

  static qm::Result<RegularFile, ReadError> open(const std::string& path, OpenFlags flags = {});

  const struct stat& metadata() const { return stat_; }
  int fd() const { return fd_; }
  // The whole file from its start, or TooLarge when it holds more than `cap` bytes.
  qm::Result<std::string, ReadError> read(std::size_t cap) const;
  // At most the first `len` bytes, for a reader that shows the start of a file of any size.
  qm::Result<std::string, ReadError> read_prefix(std::size_t len) const;

 private:
  RegularFile() = default;
  int fd_ = -1;
  struct stat stat_ {};
};

// Opens and reads in one step.
qm::Result<std::string, ReadError> read_file(const std::string& path, std::size_t cap, OpenFlags flags = {});

}  // namespace sys
