/*
 * Turns a configuration file or text into a built configuration in two stages: a fresh loader
 * gathers the source, then the build consumes that loader. The first stage that fails ends the
 * load, and its message becomes the result's error.
 */
#include "daemon/state/config_file.h"

#include "core/config/build.h"
#include "core/config/load.h"

namespace state {
namespace {

// Takes the loader by value because the build uses it up; the result is shared as const, so its
// holders can read it without a lock.
qm::Result<ConfigPtr> built(config::ConfigLoader loader, const std::string& path) {
  auto config = config::build(std::move(loader), path);
  if (!config) return qm::fail(config.error().message());
  return ConfigPtr(std::make_shared<const config::Config>(std::move(config).value()));
}

}  // namespace

qm::Result<ConfigPtr> load_config_file(const std::string& path) {
  config::ConfigLoader loader = config::ConfigLoader::create();
  auto loaded = config::load_file(loader, path);
  if (!loaded) return qm::fail(loaded.error().message());
  return built(std::move(loader), path);
}

// Gives the configuration by value instead of shared and const, so the caller is its sole owner.
qm::Result<config::Config> load_config_for_publish(const std::string& path) {
  config::ConfigLoader loader = config::ConfigLoader::create();
  auto loaded = config::load_file(loader, path);
  if (!loaded) return qm::fail(loaded.error().message());
  auto config = config::build(std::move(loader), path);
  if (!config) return qm::fail(config.error().message());
  return std::move(config).value();
}

qm::Result<ConfigPtr> parse_config_text(const std::string& text) {
  config::ConfigLoader loader = config::ConfigLoader::create();
  auto loaded = config::load_text(loader, text, "quillmar.yml");
  if (!loaded) return qm::fail(loaded.error().message());
  return built(std::move(loader), "quillmar.yml");
}

}  // namespace state
