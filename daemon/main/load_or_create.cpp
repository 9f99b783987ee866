#include "daemon/main/load_or_create.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "daemon/main/starter_config.h"

namespace main_ {
namespace {

void write_starter(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string_view text = STARTER_CONFIG;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

}  // namespace

StartConfig load_or_create_config(const std::string& path) {
  auto loaded = state::load_config_file(path);
  if (loaded) return {std::move(loaded).value(), std::nullopt};
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    write_starter(path);
    auto again = state::load_config_file(path);
    if (again) return {std::move(again).value(), std::nullopt};
    auto starter = state::parse_config_text(std::string(STARTER_CONFIG));
    return {starter ? std::move(starter).value() : std::make_shared<const config::Config>(), std::nullopt};
  }
  auto empty = state::parse_config_text("chords: []");
  return {empty ? std::move(empty).value() : std::make_shared<const config::Config>(), loaded.error()};
}

}  // namespace main_
