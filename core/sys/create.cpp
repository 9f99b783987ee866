/*
 * Creates the file exclusively, then writes, flushes and closes it, keeping the first errno among
 * these steps; a failure unlinks the name before that error is returned.
 */
#include "core/sys/create.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/sys/replace.h"

namespace sys {

qm::Result<void, int> create_file(const std::string& path, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return qm::fail(errno);
  qm::Result<void, int> done = write_all(fd, data);
  if (done && ::fsync(fd) != 0) done = qm::fail(errno);
  if (::close(fd) != 0 && done) done = qm::fail(errno);
  if (!done) {
    ::unlink(path.c_str());
    return done;
  }
  std::size_t slash = path.rfind('/');
  // "x/a" gives "x", "/a" gives "/" and "a" gives "."; failing to flush the folder is not
  // reported.
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace sys
