#include "daemon/main/load_or_create.h"

#include <filesystem>
#include <sys/stat.h>

#include "core/sys/lock.h"
#include "core/sys/replace.h"

#include "daemon/main/starter_config.h"

namespace main_ {
namespace {

void write_starter(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  // Under the configuration's lock and only while the file is still missing, so a file that a
  // command or the user made in the meantime is never overwritten.
  auto lock = sys::FileLock::acquire(path);
  if (!lock) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return;
  (void)sys::replace_file(path, STARTER_CONFIG);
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
