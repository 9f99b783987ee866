// Watching folders for changes with inotify. A wake-up is all the configuration watcher needs:
// which file changed is not reported. A recursive watch follows the folders created under it, and
// a watched folder that is removed and created again is watched again (its parent is watched for
// that). The kernel gives one watch per folder, so a folder that is both watched and the parent of
// another watched folder (the configuration folder and its `packs/`) holds both roles on one watch.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace main_ {

class FolderWatcher {
 public:
  // `on_change` runs on the watcher's own thread, once per batch of events. Dropping the watcher
  // stops that thread first.
  static qm::Result<std::unique_ptr<FolderWatcher>> create(std::function<void()> on_change);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Watches `folder` (and, when `recursive`, every folder below it); the error is the system's.
  qm::Status watch(const std::filesystem::path& folder, bool recursive);

  // Starts the thread that reads the events.
  qm::Status start();

 private:
  struct Root {
    std::filesystem::path folder;
    bool recursive;
  };
  // What one watch descriptor stands for: a folder whose changes count, the parent of a root
  // (only that root coming back counts), or both.
  struct Watch {
    std::filesystem::path folder;
    bool contents = false;
    bool parent = false;
  };
  FolderWatcher(int fd, int stop_fd, std::function<void()> on_change);
  void run();
  // Adds watches for the roots (and their subfolders) that are not watched yet; gives the error of
  // the first root that could not be watched.
  qm::Status arm();
  qm::Status add_tree(const std::filesystem::path& folder, bool recursive);
  // Adds the role to the folder's watch (creating the watch, or widening its events); the error is
  // the system's.
  bool add_one(const std::filesystem::path& folder, bool as_parent, std::string& error);

  int fd_;
  int stop_fd_;  // written to end the thread
  std::thread thread_;
  std::function<void()> on_change_;
  std::mutex mutex_;
  std::vector<Root> roots_;
  std::unordered_map<int, Watch> watches_;  // by watch descriptor
};

}  // namespace main_
