/*
 * Finds out whether another process holds the pid file's lock by asking for an exclusive lock
 * without waiting. A refusal means a holder is running, and only then is its pid read from the
 * file. When the lock is granted the answer is Free, whatever pid the file still contains.
 */
#include "daemon/doctor/instance_probe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "core/text/utf8.h"

namespace doctor {
namespace {

// Accepts the content only when all of it, once trimmed, is a number: "+412" gives 412, while "412
// x" or an empty file gives none.
std::optional<std::int32_t> read_pid(int fd) {
  char buf[64];
  ssize_t n;
  do {
    n = ::pread(fd, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  std::string_view text = utf8::trim(std::string_view(buf, static_cast<std::size_t>(n)));
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int32_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return pid;
}

}  // namespace

InstanceState probe_instance(const std::string& pid_file) {
  // Read-only and never following a link: the probe must not change or create anything.
  int fd = ::open(pid_file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // No file means no holder; other failures to open, a symbolic link among them, are reported as
    // errors.
    if (errno == ENOENT) return instance_state::Free{};
    return instance_state::Error{fmt::format("{}: {}", pid_file, std::strerror(errno))};
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  InstanceState state = instance_state::Free{};
  if (rc != 0 && errno == EWOULDBLOCK)
    state = instance_state::Other{read_pid(fd)};
  else if (rc != 0)
    state = instance_state::Error{fmt::format("{}: {}", pid_file, std::strerror(errno))};
  ::close(fd);  // releases the lock when it was taken
  return state;
}

}  // namespace doctor
