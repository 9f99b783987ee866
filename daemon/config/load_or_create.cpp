#include "daemon/config/load_or_create.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "daemon/config/starter_config.h"
#include "daemon/config/packs.h"

namespace main_ {
namespace {

StartConfig empty_with(std::string error) {
  auto empty = state::parse_config_text("chords: []");
  return {empty ? std::move(empty).value() : std::make_shared<const config::Config>(), std::move(error)};
}

}  // namespace

StartConfig load_or_create_config(const std::string& path) {
  auto loaded = state::load_config_file(path);
  if (loaded) return {std::move(loaded).value(), std::nullopt};
  // Only where nothing at all exists is the starter written: a link, also a dangling one, is the
  // user's, and a path that cannot be examined is an error to show, not a reason to start afresh.
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) return empty_with(loaded.error());
  if (errno != ENOENT) return empty_with(path + ": " + std::strerror(errno));
  state::write_starter_if_missing(path);
  auto again = state::load_config_file(path);
  if (again) return {std::move(again).value(), std::nullopt};
  auto starter = state::parse_config_text(std::string(STARTER_CONFIG));
  return {starter ? std::move(starter).value() : std::make_shared<const config::Config>(), std::nullopt};
}

}  // namespace main_
