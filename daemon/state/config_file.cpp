#include "daemon/state/config_file.h"

#include "core/config/load.h"

namespace state {
namespace {

LoadedConfig summarize(config::ConfigLoader& loader) {
  return {std::move(loader.warnings), loader.chords.size(), std::move(loader.files),
          std::move(loader.config_files), std::move(loader.vars)};
}

}  // namespace

qm::Result<LoadedConfig> load_config_file(const std::string& path) {
  config::ConfigLoader loader = config::ConfigLoader::create();
  auto loaded = config::load_file(loader, path);
  if (!loaded) return qm::fail(loaded.error().message());
  return summarize(loader);
}

qm::Result<LoadedConfig> parse_config_text(const std::string& text) {
  config::ConfigLoader loader = config::ConfigLoader::create();
  auto loaded = config::load_text(loader, text, "quillmar.yml");
  if (!loaded) return qm::fail(loaded.error().message());
  return summarize(loader);
}

}  // namespace state
