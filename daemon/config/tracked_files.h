// The files a configuration consists of, as the configuration watcher and the history's hand-edit
// check see them.
#pragma once

#include <filesystem>
#include <vector>

namespace state {

// Every file a successful load of the configuration reads, in reading order, with the main file put
// first when it is not among them (the main file alone when the load fails), then secrets.qmv in
// the main file's folder. Never fails.
std::vector<std::filesystem::path> tracked_files(const std::filesystem::path& config_path);

}  // namespace state
