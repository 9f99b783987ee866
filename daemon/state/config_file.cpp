#include "daemon/state/config_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/config/error.h"
#include "core/text/utf8.h"

namespace state {
namespace {

qm::Result<std::string> read_text(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return qm::fail(std::string(std::strerror(errno)));
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return qm::fail(std::string(std::strerror(err)));
    }
    break;
  }
  ::close(fd);
  if (!utf8::is_valid(text)) return qm::fail("stream did not contain valid UTF-8");
  return text;
}

qm::Result<LoadedConfig, config::ConfigError> load_text(std::string text, const std::string& path) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  LoadedConfig loaded;
  if (utf8::trim(text).empty()) return loaded;
  (void)path;
  return qm::fail(config::ConfigError::msg(path, "reading is not built yet"));
}

}  // namespace

qm::Result<LoadedConfig> load_config_file(const std::string& path) {
  auto text = read_text(path);
  if (!text) return qm::fail(config::ConfigError::read(path, text.error()).message());
  auto loaded = load_text(std::move(text).value(), path);
  if (!loaded) return qm::fail(loaded.error().message());
  return std::move(loaded).value();
}

qm::Result<LoadedConfig> parse_config_text(const std::string& text) {
  auto loaded = load_text(text, "quillmar.yml");
  if (!loaded) return qm::fail(loaded.error().message());
  return std::move(loaded).value();
}

}  // namespace state
