#include "daemon/config/config_file.h"

#include <mutex>
#include <utility>

#include "core/config/build.h"
#include "core/config/load.h"

namespace state {
namespace {

// The newest configuration built, held by process-wide state that is never destroyed: tearing
// down tens of thousands of chords at exit is work nobody waits for. A newer load releases the
// older one, as a reload does. Once `keeping` is off nothing is held.
struct Kept {
  std::mutex mutex;
  ConfigPtr latest;
  bool keeping = true;
};
Kept& kept() {
  static Kept* k = new Kept;
  return *k;
}

void keep_latest(ConfigPtr config) {
  Kept& k = kept();
  ConfigPtr older;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!k.keeping) return;
    older = std::exchange(k.latest, std::move(config));
  }
}

qm::Result<ConfigPtr> built(config::ConfigLoader loader, const std::string& path) {
  auto config = config::build(std::move(loader), path);
  if (!config) return qm::fail(config.error().message());
  ConfigPtr shared = std::make_shared<const config::Config>(std::move(config).value());
  keep_latest(shared);
  return shared;
}

}  // namespace

void keep_no_loaded_config() {
  Kept& k = kept();
  ConfigPtr held;
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    k.keeping = false;
    held = std::move(k.latest);
  }
}

qm::Result<ConfigPtr> load_config_file(const std::string& path) {
  config::ConfigLoader loader = config::ConfigLoader::create();
  auto loaded = config::load_file(loader, path);
  if (!loaded) return qm::fail(loaded.error().message());
  return built(std::move(loader), path);
}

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
