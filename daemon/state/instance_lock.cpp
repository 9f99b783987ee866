/*
 * Takes an exclusive flock on the pid file and, once it is held, replaces the file's text with
 * this process's id. A process that finds the lock taken reads that text instead, to report who
 * holds it. The lock decides the outcome and the text is only information, so a stale or
 * unreadable pid never blocks a start.
 */
#include "daemon/state/instance_lock.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/sys/folders.h"
#include "core/text/utf8.h"
#include "daemon/config/paths.h"

namespace state {
namespace {

std::string read_small(int fd) {
  std::string text;
  char buf[64];
  ::lseek(fd, 0, SEEK_SET);
  // The limit is tested before each read of up to 64 bytes, so the text can end slightly above
  // 256. A read error ends the loop and keeps what was read so far.
  while (text.size() < 256) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

std::string pid_file_path() { return join_path(home_dir(), "Library/Application Support/quillmar/daemon.pid"); }

std::optional<int> parse_pid(std::string_view text) {
  std::string_view t = utf8::trim(text);
  if (t.empty()) return std::nullopt;
  std::string_view digits = t;
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars accepts a minus but no plus, so the plus goes first: "+12" gives 12, while "+-5"
  // has already failed the digit check. 2147483648 does not fit an int and gives none.
  if (t[0] == '+') t.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

LockOutcome lock_single_instance(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) sys::create_private_folders(parent.string());
  // No O_TRUNC here: the file may belong to a running holder, whose pid must survive this open.
  // O_CLOEXEC keeps programs started later from inheriting the descriptor and with it the lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return LockFailed{path + ": " + std::strerror(errno)};
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Saved before close, which may overwrite errno.
    int err = errno;
    if (err != EWOULDBLOCK) {
      ::close(fd);
      return LockFailed{path + ": " + std::strerror(err)};
    }
    // The holder may have locked the file but not yet written its pid; the text is then empty and
    // Busy carries none.
    std::optional<int> pid = parse_pid(read_small(fd));
    ::close(fd);
    return Busy{pid};
  }
  while (::ftruncate(fd, 0) != 0 && errno == EINTR) {
  }
  ::lseek(fd, 0, SEEK_SET);
  std::string own = std::to_string(::getpid());
  [[maybe_unused]] ssize_t written = ::write(fd, own.data(), own.size());  // a failure is ignored
  return Acquired{fd};
}

}  // namespace state
