// Live reload: the configuration folder is watched; when the tracked files' bytes changed and the
// changes have settled for 250 ms, hand edits are recorded in the history and the worker is asked
// to reload. A folder of an included file outside the configuration folder is watched from the
// first change after it appears in the configuration.
#pragma once

#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/sys/channel.h"
#include "daemon/main/folder_watcher.h"
#include "daemon/msg/worker.h"

namespace main_ {

struct Wake {};

struct WatchContext {
  sys::Receiver<Wake> wakes;
  sys::Sender<worker::WorkerMsg> worker_tx;
  std::string config_path;
  std::vector<std::filesystem::path> folders;  // watched so far; only grows
  std::unique_ptr<FolderWatcher> watcher;
  std::optional<std::uint64_t> read_as;  // the tracked files' fingerprint taken before they were read
};

// Sets up the watcher and starts `qm-watch`; a failure is logged as `watcher` (the reload signal
// still works then). `read_as` is the fingerprint taken before the running configuration was read:
// a change made while the daemon started, before the folder was watched, is then reloaded too.
void start_config_watcher(const std::string& config_path, std::optional<std::uint64_t> read_as);

void config_watch_loop(WatchContext context);

// Records hand edits of the tracked files, under the configuration lock that the program's own
// writers hold until they have recorded their change: a write of ours is never taken for a hand
// edit.
void record_hand_edits(const std::string& config_path);

}  // namespace main_
