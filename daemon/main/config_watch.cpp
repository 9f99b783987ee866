#include "daemon/main/config_watch.h"

#include <chrono>

#include "core/sys/clock.h"

#include "daemon/config/write.h"
#include "daemon/history/hand_edits.h"
#include "daemon/history/store.h"
#include "daemon/log/send.h"
#include "daemon/base/memory.h"
#include "daemon/base/panic.h"
#include "daemon/config/fingerprint.h"
#include "daemon/state/state.h"
#include "daemon/config/tracked_files.h"

namespace main_ {
namespace {

constexpr auto SETTLE = std::chrono::milliseconds(250);

std::filesystem::path config_folder(const std::string& config_path) {
  std::filesystem::path parent = std::filesystem::path(config_path).parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

void watch_new_folders(WatchContext& context, const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) continue;
    if (std::find(context.folders.begin(), context.folders.end(), folder) != context.folders.end()) continue;
    if (context.watcher->watch(folder, false)) context.folders.push_back(folder);
  }
}

}  // namespace

void record_hand_edits(const std::string& config_path) {
  // A writer of ours holds this lock from its first read until its change is recorded, so what the
  // check sees changed under the lock is the user's. Where the lock cannot even be created, the
  // program cannot write there either, and the check runs without it.
  auto held = edit::lock_config_briefly(config_path);
  history::check_hand_edits(history::open(config_path), config_path, state::tracked_files);
}

void config_watch_loop(WatchContext context) {
  std::uint64_t known = context.read_as ? *context.read_as
                                         : state::fingerprint_files(state::tracked_files(context.config_path));
  // A change between the read and the start of the watch woke nobody: the first look needs no wake.
  bool look_now = context.read_as.has_value();
  for (;;) {
    if (!look_now) {
      if (!context.wakes.recv()) return;
      for (;;) {
        auto more = context.wakes.recv_until(sys::now() + SETTLE);
        if (more) continue;
        if (more.error() == sys::RecvTimeout::Closed) return;
        break;
      }
    }
    look_now = false;
    auto files = state::tracked_files(context.config_path);
    // The look built the whole configuration and dropped it.
    give_back_free_memory();
    watch_new_folders(context, files);
    std::uint64_t now = state::fingerprint_files(files);
    if (now == known) continue;
    record_hand_edits(context.config_path);
    context.worker_tx.send(worker::msg::Reload{});
    known = now;
  }
}

void start_config_watcher(const std::string& config_path, std::optional<std::uint64_t> read_as) {
  auto [wake_tx, wake_rx] = sys::channel<Wake>();
  auto forward = std::make_shared<sys::Sender<Wake>>(std::move(wake_tx));
  auto watcher = FolderWatcher::create([forward] { forward->send(Wake{}); });
  if (!watcher) {
    log_::send(log_::Error{"watcher", watcher.error()});
    return;
  }
  std::filesystem::path folder = config_folder(config_path);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (auto watched = (*watcher)->watch(folder, true); !watched) {
    log_::send(log_::Error{"watcher", watched.error()});
    return;
  }
  if (auto started = (*watcher)->start(); !started) {
    log_::send(log_::Error{"watcher", started.error()});
    return;
  }
  auto context = std::make_shared<WatchContext>(WatchContext{std::move(wake_rx), state::get().worker_tx, config_path,
                                                             {folder}, std::move(*watcher), read_as});
  try {
    spawn_thread("qm-watch", [context] { config_watch_loop(std::move(*context)); }).detach();
  } catch (const std::exception& e) {
    log_::send(log_::Error{"watcher", e.what()});
  }
}

}  // namespace main_
