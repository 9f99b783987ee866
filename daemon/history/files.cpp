/*
 * Wraps reads, writes and file replacement so that system call failures come back as text in a
 * result. replace_via builds on write_all and puts the new content under the final name only once
 * it is complete and flushed.
 */
#include "daemon/history/files.h"
#include "core/sys/errno_text.h"
#include "core/sys/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace history::files {

std::string errno_text(int err) { return sys::errno_text(err); }

qm::Result<std::string> read_all(const std::filesystem::path& path, std::size_t cap) {
  auto bytes = sys::read_file(path.string(), cap);
  if (!bytes) return qm::fail(sys::read_error_text(bytes.error()));
  return std::move(*bytes);
}

qm::Result<std::string> read_range(int fd, std::uint64_t offset, std::size_t len) {
  std::string out(len, '\0');
  std::size_t got = 0;
  while (got < len) {
    // pread takes its own offset and leaves the descriptor's position unchanged; each round
    // continues after the bytes already read.
    ssize_t n = ::pread(fd, out.data() + got, len - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return qm::fail(errno_text(errno));
    }
    // End of file: the part of the buffer not filled is cut off below.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

qm::Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return qm::fail(errno_text(errno));
    }
    // After a short write, say 10 of 30 bytes, the loop goes on with the other 20.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

qm::Status replace_via(const std::filesystem::path& tmp, const std::filesystem::path& target,
                       std::string_view data) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return qm::fail(errno_text(errno));
  qm::Status written = write_all(fd, data);
  // Without the flush a crash soon after the rename can leave an empty file under the final name.
  if (written && ::fdatasync(fd) != 0) written = qm::fail(errno_text(errno));
  // close runs even after a failure, and its own error is kept only if none came earlier.
  if (::close(fd) != 0 && written) written = qm::fail(errno_text(errno));
  if (!written) return written;
  if (::rename(tmp.c_str(), target.c_str()) != 0) return qm::fail(errno_text(errno));
  return {};
}

}  // namespace history::files
