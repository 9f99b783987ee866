#include "daemon/main/folder_watcher.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "daemon/base/panic.h"

namespace main_ {
namespace {

constexpr std::uint32_t FOLDER_EVENTS = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A root's parent only tells us that the root came back.
constexpr std::uint32_t PARENT_EVENTS = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

// The history store's own writes never change the configuration; no need to be woken by them.
bool skipped(const std::filesystem::path& folder) { return folder.filename() == ".history"; }

}  // namespace

FolderWatcher::FolderWatcher(int fd, int stop_fd, std::function<void()> on_change)
    : fd_(fd), stop_fd_(stop_fd), on_change_(std::move(on_change)) {}

FolderWatcher::~FolderWatcher() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
    thread_.join();
  }
  ::close(stop_fd_);
  ::close(fd_);
}

qm::Result<std::unique_ptr<FolderWatcher>> FolderWatcher::create(std::function<void()> on_change) {
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return qm::fail(std::strerror(errno));
  int stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (stop_fd < 0) {
    int err = errno;
    ::close(fd);
    return qm::fail(std::strerror(err));
  }
  return std::unique_ptr<FolderWatcher>(new FolderWatcher(fd, stop_fd, std::move(on_change)));
}

bool FolderWatcher::add_one(const std::filesystem::path& folder, bool as_parent, std::string& error) {
  for (const auto& [wd, watch] : watches_) {
    if (watch.folder == folder && (as_parent ? watch.parent : watch.contents)) return true;
  }
  // IN_MASK_ADD widens a watch the folder already has instead of replacing its events.
  int wd = ::inotify_add_watch(fd_, folder.c_str(), (as_parent ? PARENT_EVENTS : FOLDER_EVENTS) | IN_MASK_ADD);
  if (wd < 0) {
    error = std::strerror(errno);
    return false;
  }
  Watch& watch = watches_[wd];
  watch.folder = folder;
  (as_parent ? watch.parent : watch.contents) = true;
  return true;
}

qm::Status FolderWatcher::add_tree(const std::filesystem::path& folder, bool recursive) {
  std::string error;
  if (!add_one(folder, false, error)) return qm::fail(folder.string() + ": " + error);
  if (!recursive) return {};
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
  for (const std::filesystem::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    if (skipped(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    add_one(it->path(), false, error);  // a subfolder that cannot be watched is tried again at the next change
  }
  return {};
}

qm::Status FolderWatcher::arm() {
  qm::Status first;
  for (const Root& root : roots_) {
    std::filesystem::path parent = root.folder.parent_path();
    std::string ignored;  // without its parent's watch a root is not followed when it comes back
    if (!parent.empty() && parent != root.folder) add_one(parent, true, ignored);
    auto added = add_tree(root.folder, root.recursive);
    if (!added && first) first = added;
  }
  return first;
}

qm::Status FolderWatcher::watch(const std::filesystem::path& folder, bool recursive) {
  std::lock_guard lock(mutex_);
  roots_.push_back({folder, recursive});
  auto armed = add_tree(folder, recursive);
  if (!armed) {
    roots_.pop_back();
    return armed;
  }
  arm();
  return {};
}

qm::Status FolderWatcher::start() {
  try {
    thread_ = spawn_thread("qm-watch-fs", [this] { run(); });
  } catch (const std::exception& e) {
    return qm::fail(e.what());
  }
  return {};
}

void FolderWatcher::run() {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    bool changed = false;
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + event->len;
        if (event->mask & IN_IGNORED) {
          watches_.erase(event->wd);
          continue;
        }
        auto watch = watches_.find(event->wd);
        if (watch == watches_.end()) {
          changed = true;  // a queue overflow, or a watch gone meanwhile: look again to be sure
          continue;
        }
        if (!watch->second.contents) {
          // Only a root coming back matters in a parent that is not watched for itself.
          std::filesystem::path created = watch->second.folder / (event->len ? event->name : "");
          for (const Root& root : roots_) changed = changed || root.folder == created;
          continue;
        }
        changed = true;
      }
    }
    if (!changed) continue;
    {
      std::lock_guard lock(mutex_);
      arm();  // new subfolders, and roots that were removed and created again
    }
    on_change_();
  }
}

}  // namespace main_
