#include "daemon/doctor/create_config.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/sys/errno_text.h"
#include "core/sys/lock.h"
#include "core/sys/replace.h"
#include "daemon/config/starter_config.h"

namespace doctor {

qm::Status create_config(const std::string& config_path) {
  std::filesystem::path parent = std::filesystem::path(config_path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return qm::fail(sys::errno_text(ec.value()));
  }
  // Under the configuration's lock and only while nothing (not even a dangling link) is there, so
  // a file a command or the user made in the meantime is never overwritten.
  auto lock = sys::FileLock::acquire(config_path);
  if (!lock) return qm::fail(sys::errno_text(lock.error()));
  struct stat st{};
  if (::lstat(config_path.c_str(), &st) == 0) return qm::fail(CONFIG_EXISTS);
  auto written = sys::replace_file(config_path, main_::STARTER_CONFIG, {.new_mode = 0666, .follow_links = false});
  if (!written) return qm::fail(sys::errno_text(written.error()));
  return {};
}

}  // namespace doctor
