#include "core/sys/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sys {

qm::Result<std::string, int> read_whole_file(const std::string& path, ReadFlags flags) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (flags.no_follow ? O_NOFOLLOW : 0));
  if (fd < 0) return qm::fail(errno);
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  // Reads straight into the result, so no copy of the bytes is left behind in a scratch buffer.
  for (;;) {
    std::size_t used = out.size();
    out.resize(used + 65536);
    ssize_t n = ::read(fd, out.data() + used, 65536);
    if (n < 0 && errno == EINTR) {
      out.resize(used);
      continue;
    }
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return qm::fail(err);
    }
    out.resize(used + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  ::close(fd);
  return out;
}

}  // namespace sys
