/*
 * Both ways of acquiring open or create the lock file and flock it, differing only in LOCK_NB. The
 * descriptor then belongs to the FileLock, whose destructor closes it to give up the lock.
 */
#include "core/sys/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/sys/replace.h"

namespace sys {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string lock_path(const std::string& path) {
  auto target = link_target(path);
  return (target ? *target : path) + ".lock";
}

namespace {

qm::Result<int, int> lock_file(const std::string& path, int how) {
  std::string name = lock_path(path);
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return qm::fail(errno);
  // A signal can interrupt a blocking flock, so EINTR starts the wait again.
  while (::flock(fd, how) != 0) {
    if (errno == EINTR) continue;
    // Saved first, because close may change errno.
    int err = errno;
    ::close(fd);
    return qm::fail(err);
  }
  return fd;
}

}  // namespace

qm::Result<FileLock, int> FileLock::acquire(const std::string& path) {
  auto fd = lock_file(path, LOCK_EX);
  if (!fd) return qm::fail(fd.error());
  return FileLock(*fd);
}

qm::Result<FileLock, int> FileLock::try_acquire(const std::string& path) {
  auto fd = lock_file(path, LOCK_EX | LOCK_NB);
  if (!fd) return qm::fail(fd.error());
  return FileLock(*fd);
}

}  // namespace sys
