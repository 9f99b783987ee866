#include "daemon/history/record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "core/sys/replace.h"
#include <string>
#include <system_error>
#include <unordered_set>

namespace history {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view hand_edit = "hand-edit";

// Size of objects/ as the file system reports it, links not followed; none when it cannot be listed.
std::optional<std::uint64_t> objects_size(const fs::path& objects) {
  DIR* dir = ::opendir(objects.c_str());  // opened close-on-exec by the C library
  if (dir == nullptr) return std::nullopt;
  std::uint64_t total = 0;
  while (const dirent* item = ::readdir(dir)) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      total += static_cast<std::uint64_t>(st.st_size);
    }
  }
  ::closedir(dir);
  return total;
}

}  // namespace

bool is_vault_path(const fs::path& path) {
  std::string name = path.filename().string();
  if (name == "secrets.qmv") return true;
  if (name == "..") return false;
  std::size_t dot = name.rfind('.');
  // A name whose only dot leads it (".qmv") has no extension.
  if (dot == std::string::npos || dot == 0) return false;
  return name.compare(dot + 1, std::string::npos, "qmv") == 0;
}

qm::Result<Entry> record_change(const History& history, const fs::path& path,
                                std::optional<std::string_view> before, std::string_view after,
                                std::string_view source, std::string_view summary) {
  if (is_vault_path(path)) return qm::fail("the vault is never snapshotted");
  // Snapshots and the log are no easier to read than the file they record.
  struct stat st {};
  mode_t mode = ::stat(path.c_str(), &st) == 0 ? st.st_mode & kMaxMode : 0600;
  // One lock over storing, appending and thinning: a snapshot found present cannot be thinned
  // away by another process before this entry refers to it.
  auto lock = lock_store(history.root);
  if (!lock) return qm::fail(lock.error());
  // Snapshots half-written by killed writers would count against the cap for ever.
  sys::remove_dead_temporaries_in((history.root / "objects").string());
  Entry entry;
  if (before) {
    qm::Result<std::string> hash = store_snapshot(history.root, *before, mode);
    if (!hash) return qm::fail(hash.error());
    entry.before_hash = std::move(hash).value();
  }
  qm::Result<std::string> after_hash = store_snapshot(history.root, after, mode);
  if (!after_hash) return qm::fail(after_hash.error());
  entry.after_hash = std::move(after_hash).value();
  entry.file = relative_name(history.base, path);
  entry.source = source;
  entry.summary = summary;
  qm::Result<Entry> appended = append_locked(*lock, history.root, std::move(entry), mode);
  if (!appended) return appended;
  thin_snapshots(history);
  return appended;
}

void thin_snapshots(const History& history) {
  const fs::path objects = history.root / "objects";
  std::optional<std::uint64_t> total = objects_size(objects);
  if (!total || *total <= history.cap) return;

  const auto read = read_entries(history.root);
  if (!read) return;
  const std::vector<Entry>& log = *read;
  std::unordered_set<std::string> protected_hashes;
  for (const Entry& e : log) {
    if (e.source != hand_edit) {
      protected_hashes.insert(e.before_hash);
      protected_hashes.insert(e.after_hash);
    }
  }
  std::set<std::string_view> files_seen;
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (files_seen.insert(it->file).second) protected_hashes.insert(it->after_hash);
  }

  for (const Entry& e : log) {
    if (e.source != hand_edit) continue;
    for (const std::string* hash : {&e.before_hash, &e.after_hash}) {
      if (*total <= history.cap) return;
      if (hash->empty() || protected_hashes.count(*hash) != 0) continue;
      const fs::path object = objects / *hash;
      struct stat st {};
      if (::stat(object.c_str(), &st) != 0) continue;
      if (::unlink(object.c_str()) == 0) {
        auto size = static_cast<std::uint64_t>(st.st_size);
        *total = size < *total ? *total - size : 0;
      }
    }
  }
}

}  // namespace history
