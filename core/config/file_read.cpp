#include "core/config/file_read.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace config {

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

qm::Result<OpenFile> OpenFile::open(const std::string& path) {
  OpenFile file;
  file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file.fd_ < 0) return qm::fail(std::string(std::strerror(errno)));
  if (::fstat(file.fd_, &file.stat_) != 0) return qm::fail(std::string(std::strerror(errno)));
  if (S_ISDIR(file.stat_.st_mode)) return qm::fail(std::string(std::strerror(EISDIR)));
  if (!S_ISREG(file.stat_.st_mode)) return qm::fail("not a regular file");
  return file;
}

qm::Result<std::string> OpenFile::read_at_most(std::size_t limit) const {
  std::string bytes;
  std::size_t reserve = static_cast<std::size_t>(stat_.st_size > 0 ? stat_.st_size : 0) + 1;
  bytes.reserve(reserve < limit ? reserve : limit);
  char buf[65536];
  while (bytes.size() < limit) {
    std::size_t want = limit - bytes.size() < sizeof buf ? limit - bytes.size() : sizeof buf;
    ssize_t n = ::read(fd_, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return qm::fail(std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

qm::Result<std::string> read_body_file(const std::string& path, std::size_t cap) {
  auto file = OpenFile::open(path);
  if (!file) return qm::fail(file.error());
  std::string too_large = fmt::format("larger than {} MiB", cap >> 20);
  if (static_cast<std::uint64_t>(file->metadata().st_size) > cap) return qm::fail(too_large);
  auto bytes = file->read_at_most(cap + 1);
  if (!bytes) return qm::fail(bytes.error());
  if (bytes->size() > cap) return qm::fail(too_large);
  return std::move(bytes).value();
}

}  // namespace config
