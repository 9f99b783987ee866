#include "core/sys/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include <fmt/format.h>

#include "core/sys/file.h"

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

// The pid of a temporary named `<prefix>.<pid>-<n>.tmp`, with its prefix; none for any other name.
std::optional<std::pair<std::string_view, pid_t>> temporary_of(std::string_view name) {
  if (!name.ends_with(".tmp")) return std::nullopt;
  name.remove_suffix(4);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view stamp = name.substr(dot + 1);
  std::size_t dash = stamp.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == stamp.size()) return std::nullopt;
  long long pid = 0;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (i == dash) continue;
    if (stamp[i] < '0' || stamp[i] > '9') return std::nullopt;
    if (i < dash) {
      pid = pid * 10 + (stamp[i] - '0');
      if (pid > INT_MAX) return std::nullopt;
    }
  }
  return std::pair{name.substr(0, dot), static_cast<pid_t>(pid)};
}

bool runs(pid_t pid) {
  if (pid <= 0) return true;  // never a writer's pid: leave it alone
  if (pid == ::getpid()) return true;
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes in `folder` the temporaries of dead writers, those of the file `only` when it is given.
void remove_dead(const std::string& folder, std::optional<std::string_view> only) {
  DIR* dir = ::opendir(folder.c_str());  // opened close-on-exec by the C library
  if (dir == nullptr) return;
  while (const dirent* item = ::readdir(dir)) {
    auto temporary = temporary_of(item->d_name);
    if (!temporary || (only && temporary->first != *only) || runs(temporary->second)) continue;
    ::unlinkat(::dirfd(dir), item->d_name, 0);
  }
  ::closedir(dir);
}

// Creates the temporary beside `real` exclusively, never through a link, and fills it with `data`
// and the permission bits; gives its name, or the errno (the temporary then removed).
qm::Result<std::string, int> write_temporary(const std::string& real, std::string_view data, bool existed,
                                             mode_t mode, mode_t new_mode) {
  // O_EXCL with O_NOFOLLOW: a name planted in advance (a file or a link) is never written through.
  int fd = -1;
  std::string tmp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = fmt::format("{}.{}-{}.tmp", real, ::getpid(), next_temporary.fetch_add(1));
    // A replacement stays private until it gets the old file's bits, so no one opens it in between.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed ? 0600 : new_mode);
    if (fd < 0 && errno != EEXIST) return qm::fail(errno);
  }
  if (fd < 0) return qm::fail(EEXIST);

  int err = 0;
  if (auto written = write_all(fd, data); !written) err = written.error();
  if (err == 0 && existed && ::fchmod(fd, mode) != 0) err = errno;
  // Without the flush a crash soon after the rename can leave an empty file under the final name.
  if (err == 0 && ::fdatasync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return qm::fail(err);
  }
  return tmp;
}

// True when `path` holds exactly `expected` (none: when nothing stands there). A link is not
// followed: the name the caller read through has been resolved already.
bool holds(const std::string& path, const std::optional<std::string_view>& expected) {
  if (!expected) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
  }
  auto bytes = read_file(path, expected->size(), {.no_follow = true});
  return bytes && *bytes == *expected;
}

// Whether anyone has the file open for writing. Asked through a read lease, which the kernel
// grants only while no one does (given back at once); where no lease is granted at all (a file of
// another owner, a file system without leases) no one is known to.
bool open_for_writing(int fd) {
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

}  // namespace

void remove_dead_temporaries(const std::string& path) {
  auto target = link_target(path);
  const std::string& real = target ? *target : path;
  std::size_t slash = real.rfind('/');
  remove_dead(folder_of(real), std::string_view(real).substr(slash == std::string::npos ? 0 : slash + 1));
}

void remove_dead_temporaries_in(const std::string& folder) { remove_dead(folder, std::nullopt); }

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

  mode_t mode = options.keep_mode ? st.st_mode & 07777 : options.new_mode;
  auto tmp = write_temporary(real, data, existed, mode, options.new_mode);
  if (!tmp) return qm::fail(tmp.error());
  if (::rename(tmp->c_str(), real.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp->c_str());
    return qm::fail(err);
  }
  flush_folder(folder_of(real));
  return {};
}

std::optional<std::string> Previous::written_since(std::size_t cap) const {
  if (!file_) return std::nullopt;
  // A writer that opened the file before the swap may be between its open and its write: its text
  // is read once it has let go. The file has no name any more, so no writer can open it after.
  // Real time, not the program's clock: this waits on another program, not on a timer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (open_for_writing(file_->fd()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto now = file_->read_prefix(cap);
  if (!now || *now == held_) return std::nullopt;
  return std::move(*now);
}

qm::Result<bool, int> replace_unchanged(const std::string& path, std::string_view data,
                                        const std::optional<std::string_view>& expected, Previous* previous) {
  if (path.find('\0') != std::string::npos) return qm::fail(EINVAL);
  auto target = link_target(path);
  if (!target) return qm::fail(target.error());
  const std::string& real = *target;

  struct stat st {};
  bool existed = ::stat(real.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return qm::fail(EISDIR);
  auto tmp = write_temporary(real, data, existed, st.st_mode & 07777, 0666);
  if (!tmp) return qm::fail(tmp.error());
  if (!holds(real, expected)) {
    ::unlink(tmp->c_str());
    return false;
  }
  auto give_up = [&](int err) -> qm::Result<bool, int> {
    ::unlink(tmp->c_str());
    return qm::fail(err);
  };

  if (!expected) {
    // Only where nothing stands: a file created meanwhile is never replaced.
    if (::renameat2(AT_FDCWD, tmp->c_str(), AT_FDCWD, real.c_str(), RENAME_NOREPLACE) != 0) {
      int err = errno;
      if (err != EINVAL && err != ENOSYS) {
        ::unlink(tmp->c_str());
        if (err == EEXIST) return false;
        return qm::fail(err);
      }
      // A file system without it: a link fails the same way when the name is taken.
      if (::link(tmp->c_str(), real.c_str()) != 0) {
        err = errno;
        ::unlink(tmp->c_str());
        if (err == EEXIST) return false;
        return qm::fail(err);
      }
      ::unlink(tmp->c_str());
    }
    flush_folder(folder_of(real));
    return true;
  }

  // Swapped, not renamed over: the temporary's name then holds what stood there at the very
  // moment of the swap, and a change written after the check above shows in it.
  if (::renameat2(AT_FDCWD, tmp->c_str(), AT_FDCWD, real.c_str(), RENAME_EXCHANGE) != 0) {
    int err = errno;
    if (err != EINVAL && err != ENOSYS) return give_up(err);
    // A file system that cannot swap: the check above is the last word.
    if (!holds(real, expected)) {
      ::unlink(tmp->c_str());
      return false;
    }
    if (::rename(tmp->c_str(), real.c_str()) != 0) return give_up(errno);
    flush_folder(folder_of(real));
    return true;
  }
  // Opened before the comparison, so whatever is written to it after is seen by written_since.
  auto swapped_out = RegularFile::open(*tmp, {.no_follow = true});
  if (!swapped_out || !holds(*tmp, expected)) {
    // Someone's change slipped in between the check and the swap: it goes back where it was.
    if (::renameat2(AT_FDCWD, tmp->c_str(), AT_FDCWD, real.c_str(), RENAME_EXCHANGE) != 0) return qm::fail(errno);
    ::unlink(tmp->c_str());
    return false;
  }
  ::unlink(tmp->c_str());
  if (previous) {
    previous->file_.emplace(std::move(*swapped_out));
    previous->held_.assign(*expected);
  }
  flush_folder(folder_of(real));
  return true;
}

}  // namespace sys
