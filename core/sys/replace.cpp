#include "core/sys/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include <fmt/format.h>

namespace sys {
namespace {

// Numbers this process's temporaries; with the pid it makes a name no other writer picks.
constinit std::atomic<unsigned> next_temporary{0};

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void flush_folder(const std::string& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // The rename is durable once the folder is flushed; a failure here leaves nothing to act on.
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

qm::Result<std::string, int> link_target(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return qm::fail(errno);
    }
    if (!S_ISLNK(st.st_mode)) return current;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), buf, sizeof buf);
    if (n < 0) return qm::fail(errno);
    if (static_cast<std::size_t>(n) >= sizeof buf) return qm::fail(ENAMETOOLONG);
    std::string next(buf, static_cast<std::size_t>(n));
    if (next.empty()) return qm::fail(ENOENT);
    // A relative link is read from the folder that holds the link.
    if (next[0] != '/') {
      std::size_t slash = current.rfind('/');
      if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    }
    current = std::move(next);
  }
  return qm::fail(ELOOP);
}

qm::Result<void, int> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return qm::fail(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

qm::Result<void, int> rename_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return qm::fail(errno);
  flush_folder(folder_of(to));
  return {};
}

qm::Result<void, int> replace_file(const std::string& path, std::string_view data, ReplaceOptions options) {
  if (path.find('\0') != std::string::npos) return qm::fail(EINVAL);
  auto target = options.follow_links ? link_target(path) : qm::Result<std::string, int>(path);
  if (!target) return qm::fail(target.error());
  const std::string& real = *target;

  struct stat st {};
  bool existed = (options.follow_links ? ::stat(real.c_str(), &st) : ::lstat(real.c_str(), &st)) == 0;
  // A link replaced as a link has no permission bits worth keeping.
  if (existed && S_ISLNK(st.st_mode)) existed = false;
  if (existed && S_ISDIR(st.st_mode)) return qm::fail(EISDIR);

  // O_EXCL with O_NOFOLLOW: a name planted in advance (a file or a link) is never written through.
  int fd = -1;
  std::string tmp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = fmt::format("{}.{}-{}.tmp", real, ::getpid(), next_temporary.fetch_add(1));
    // A replacement stays private until it gets the old file's bits, so no one opens it in between.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed ? 0600 : options.new_mode);
    if (fd < 0 && errno != EEXIST) return qm::fail(errno);
  }
  if (fd < 0) return qm::fail(EEXIST);

  int err = 0;
  if (auto written = write_all(fd, data); !written) err = written.error();
  mode_t mode = options.keep_mode ? st.st_mode & 07777 : options.new_mode;
  if (err == 0 && existed && ::fchmod(fd, mode) != 0) err = errno;
  // Without the flush a crash soon after the rename can leave an empty file under the final name.
  if (err == 0 && ::fdatasync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), real.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return qm::fail(err);
  }
  flush_folder(folder_of(real));
  return {};
}

}  // namespace sys
