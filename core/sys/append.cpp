/*
 * Opens a regular file for appending and owns its descriptor until destruction. Reads take an
 * explicit offset and writes go to the end, so neither depends on a shared file position.
 */
#include "core/sys/append.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/sys/replace.h"

namespace sys {

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

qm::Result<AppendFile, ReadError> AppendFile::open(const std::string& path, mode_t mode) {
  // c_str() would end at the NUL and name a different file.
  if (path.find('\0') != std::string::npos) return qm::fail(ReadError{ReadError::Kind::System, EINVAL});
  // Looked at first, so a device in the log's place is never opened.
  struct stat before {};
  // A failed look is not an error yet: the open below creates the file or reports why it cannot.
  if (::stat(path.c_str(), &before) == 0) {
    if (S_ISDIR(before.st_mode)) return qm::fail(ReadError{ReadError::Kind::System, EISDIR});
    if (!S_ISREG(before.st_mode)) return qm::fail(ReadError{ReadError::Kind::NotRegular});
  }
  // From here `file` owns the descriptor, so every early return closes it.
  AppendFile file;
  // Non-blocking, so a FIFO put in the log's place after the look cannot stall the open.
  file.fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (file.fd_ < 0) return qm::fail(ReadError{ReadError::Kind::System, errno});
  if (::fstat(file.fd_, &file.stat_) != 0) return qm::fail(ReadError{ReadError::Kind::System, errno});
  // Checks what was really opened, as the path may have changed since the first look.
  if (!S_ISREG(file.stat_.st_mode)) return qm::fail(ReadError{ReadError::Kind::NotRegular});
  mode_t bits = file.stat_.st_mode & 07777;
  // With mode 0600, a 0644 file has 0044 too many and becomes 0600; a 0400 file is left alone.
  if ((bits & ~mode) != 0 && ::fchmod(file.fd_, bits & mode) != 0) {
    return qm::fail(ReadError{ReadError::Kind::System, errno});
  }
  return file;
}

qm::Result<std::string, int> AppendFile::read_at(std::uint64_t offset, std::size_t len) const {
  std::string out(len, '\0');
  std::size_t got = 0;
  while (got < len) {
    ssize_t n = ::pread(fd_, out.data() + got, len - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return qm::fail(errno);
    }
    // End of file: the unread rest is cut off below.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

qm::Result<void, int> AppendFile::append(std::string_view data) const { return write_all(fd_, data); }

}  // namespace sys
