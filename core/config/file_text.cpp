#include "core/config/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text/utf8.h"

namespace config {
namespace {

std::string system_text(int error) { return std::strerror(error); }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string kind_problem(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return system_text(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return {};
}

}  // namespace

qm::Result<std::string, std::string> read_text_file(const std::string& path) {
  // The system would stop the name at a NUL and read another file than the one named.
  if (path.find('\0') != std::string::npos) return qm::fail(system_text(EINVAL));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return qm::fail(system_text(errno));
  if (std::string why = kind_problem(st); !why.empty()) return qm::fail(std::move(why));
  // Non-blocking, so that a file swapped for a FIFO after the check still cannot stall the open.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) return qm::fail(system_text(errno));
  if (::fstat(file.fd, &st) != 0) return qm::fail(system_text(errno));
  if (std::string why = kind_problem(st); !why.empty()) return qm::fail(std::move(why));
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return qm::fail(system_text(errno));
    }
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) return qm::fail("larger than 4 MiB");
    text.append(buf, static_cast<std::size_t>(n));
  }
  if (!utf8::is_valid(text)) return qm::fail("not valid UTF-8");
  return text;
}

}  // namespace config
