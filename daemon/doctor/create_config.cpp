#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "daemon/doctor/create_config.h"
#include "daemon/main/starter_config.h"

namespace doctor {

qm::Status create_config(const std::string& config_path) {
  std::filesystem::path parent = std::filesystem::path(config_path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return qm::fail(ec.message());
  }
  // Exclusive creation: a file (or a link) that appeared in the meantime is never written through.
  int fd = ::open(config_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return qm::fail(errno == EEXIST ? CONFIG_EXISTS : std::strerror(errno));
  std::string_view text = main_::STARTER_CONFIG;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string error = std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      return qm::fail(error);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return qm::fail(std::strerror(errno));
  return {};
}

}  // namespace doctor
