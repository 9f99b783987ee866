#include "core/sys/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

#include "core/sys/errno_text.h"

namespace sys {

std::string read_error_text(const ReadError& error) {
  switch (error.kind) {
    case ReadError::Kind::System:
      return errno_text(error.code);
    case ReadError::Kind::NotRegular:
      return "not a regular file";
    case ReadError::Kind::TooLarge:
      if (error.cap % (1u << 20) == 0) return fmt::format("larger than {} MiB", error.cap >> 20);
      return fmt::format("larger than {} bytes", error.cap);
  }
  return {};
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

qm::Result<RegularFile, ReadError> RegularFile::open(const std::string& path, OpenFlags flags) {
  // The system would stop the name at a NUL and open another file than the one named.
  if (path.find('\0') != std::string::npos) return qm::fail(ReadError{ReadError::Kind::System, EINVAL});
  // Looked at before the open too, so a device is never opened at all (opening some has effects).
  struct stat before {};
  int looked = flags.no_follow ? ::lstat(path.c_str(), &before) : ::stat(path.c_str(), &before);
  if (looked == 0 && S_ISDIR(before.st_mode)) return qm::fail(ReadError{ReadError::Kind::System, EISDIR});
  if (looked == 0 && !S_ISREG(before.st_mode) && !S_ISLNK(before.st_mode)) {
    return qm::fail(ReadError{ReadError::Kind::NotRegular});
  }
  RegularFile file;
  // Non-blocking, so a file swapped for a FIFO after the look cannot stall the open.
  int mode = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (flags.no_follow ? O_NOFOLLOW : 0);
  file.fd_ = ::open(path.c_str(), mode);
  if (file.fd_ < 0) return qm::fail(ReadError{ReadError::Kind::System, errno});
  if (::fstat(file.fd_, &file.stat_) != 0) return qm::fail(ReadError{ReadError::Kind::System, errno});
  if (S_ISDIR(file.stat_.st_mode)) return qm::fail(ReadError{ReadError::Kind::System, EISDIR});
  if (!S_ISREG(file.stat_.st_mode)) return qm::fail(ReadError{ReadError::Kind::NotRegular});
  return file;
}

qm::Result<std::string, ReadError> RegularFile::read_prefix(std::size_t len) const {
  std::string bytes;
  std::size_t size = static_cast<std::size_t>(stat_.st_size > 0 ? stat_.st_size : 0);
  bytes.reserve((size < len ? size : len) + 1);
  // pread from the start, so a file read twice through one descriptor gives the same bytes.
  while (bytes.size() < len) {
    std::size_t used = bytes.size();
    // The size fstat gave in one read; at that size one byte, which tells the end from a file
    // that grew since and stays within the room reserved (a larger read there would move the
    // whole text to a bigger buffer); past it, 64 KiB at a time.
    std::size_t want = used < size ? size - used : used == size ? 1 : 65536;
    if (want > len - used) want = len - used;
    bytes.resize(used + want);
    ssize_t n = ::pread(fd_, bytes.data() + used, want, static_cast<off_t>(used));
    if (n < 0) {
      int err = errno;
      bytes.resize(used);
      if (err == EINTR) continue;
      return qm::fail(ReadError{ReadError::Kind::System, err});
    }
    bytes.resize(used + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return bytes;
}

qm::Result<std::string, ReadError> RegularFile::read(std::size_t cap) const {
  std::size_t size = static_cast<std::size_t>(stat_.st_size > 0 ? stat_.st_size : 0);
  if (size > cap) return qm::fail(ReadError{ReadError::Kind::TooLarge, 0, cap});
  // One byte past the cap tells a file that grew after the fstat.
  auto bytes = read_prefix(cap == SIZE_MAX ? cap : cap + 1);
  if (bytes && bytes->size() > cap) return qm::fail(ReadError{ReadError::Kind::TooLarge, 0, cap});
  return bytes;
}

qm::Result<std::string, ReadError> read_file(const std::string& path, std::size_t cap, OpenFlags flags) {
  auto file = RegularFile::open(path, flags);
  if (!file) return qm::fail(file.error());
  return file->read(cap);
}

}  // namespace sys
