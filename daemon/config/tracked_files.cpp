/*
 * Lists the files to watch by loading the configuration and asking it what it read.
 */
#include "daemon/config/tracked_files.h"

#include <algorithm>

#include "daemon/config/config_file.h"

namespace state {

std::vector<std::filesystem::path> tracked_files(const std::filesystem::path& config_path) {
  std::vector<std::filesystem::path> files;
  if (auto loaded = load_config_file(config_path.string())) {
    for (const std::string& file : (*loaded)->files) files.emplace_back(file);
  }
  // path equality compares component by component
  if (std::find(files.begin(), files.end(), config_path) == files.end()) files.insert(files.begin(), config_path);
  files.push_back(config_path.parent_path() / "secrets.qmv");
  return files;
}

}  // namespace state
