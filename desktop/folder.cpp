#include "desktop/folder.h"
#include "core/sys/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

namespace desktop {

std::string desktop_folder() {
  const char* named = std::getenv("QUILLMAR_DESKTOP");
  if (named && *named) return named;
  const char* home = std::getenv("HOME");
  std::string base = (home && *home) ? home : "/";
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  return (base == "/" ? "" : base) + "/.quillmar-desktop";
}

qm::Result<std::string> ensure_desktop_folder() {
  std::string folder = desktop_folder();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return qm::fail(fmt::format("cannot create {}: {}", folder, std::strerror(errno)));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return qm::fail(fmt::format("cannot read {}: {}", folder, std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return qm::fail(fmt::format("{} is not a folder", folder));
  if (st.st_uid != ::getuid()) return qm::fail(fmt::format("{} belongs to another user", folder));
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return qm::fail(fmt::format("cannot close {} to others: {}", folder, std::strerror(errno)));
  return folder;
}

qm::Status write_private_file(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return qm::fail(fmt::format("cannot write {}: {}", tmp, std::strerror(errno)));
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return qm::fail(fmt::format("cannot write {}: {}", tmp, std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return qm::fail(fmt::format("cannot write {}: {}", tmp, std::strerror(err)));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return qm::fail(fmt::format("cannot replace {}: {}", path, std::strerror(err)));
  }
  return {};
}

qm::Result<std::optional<std::string>> read_private_file(const std::string& path) {
  auto bytes = sys::read_whole_file(path, {.no_follow = true});
  if (!bytes) {
    if (bytes.error() == ENOENT) return std::optional<std::string>{};
    return qm::fail(fmt::format("cannot read {}: {}", path, std::strerror(bytes.error())));
  }
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace desktop
