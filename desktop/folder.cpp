/*
 * Works out the desktop's folder, prepares it, and reads and writes small files by full path.
 * ensure_desktop_folder checks what is on disk at each call, as nothing is cached. The two file
 * functions don't call it, so a caller that needs the folder runs it first.
 */
#include "desktop/folder.h"
#include "core/sys/errno_text.h"
#include "core/sys/file.h"
#include "core/sys/replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

namespace desktop {

std::string desktop_folder() {
  const char* named = std::getenv("QUILLMAR_DESKTOP");
  if (named && *named) return named;
  const char* home = std::getenv("HOME");
  std::string base = (home && *home) ? home : "/";
  // Keeps the join to one slash: "/home/a/" gives "/home/a/.quillmar-desktop", and "/" gives
  // "/.quillmar-desktop".
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  return (base == "/" ? "" : base) + "/.quillmar-desktop";
}

qm::Result<std::string> ensure_desktop_folder() {
  std::string folder = desktop_folder();
  std::error_code ec;
  // ec goes unread: when a parent could not be made, mkdir below fails and reports it.
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return qm::fail(fmt::format("cannot create {}: {}", folder, sys::errno_text(errno)));
  struct stat st {};
  // lstat does not follow links, so a symbolic link fails the directory check even when it points
  // to a folder.
  if (::lstat(folder.c_str(), &st) != 0) return qm::fail(fmt::format("cannot read {}: {}", folder, sys::errno_text(errno)));
  if (!S_ISDIR(st.st_mode)) return qm::fail(fmt::format("{} is not a folder", folder));
  if (st.st_uid != ::getuid()) return qm::fail(fmt::format("{} belongs to another user", folder));
  // 0755 & 077 is 055, so that mode is tightened; 0700 gives 0 and skips chmod.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return qm::fail(fmt::format("cannot close {} to others: {}", folder, sys::errno_text(errno)));
  return folder;
}

// Files of the stand-in desktop are small; anything larger is not ours.
constexpr std::size_t kMaxPrivateFileBytes = 1u << 20;

qm::Status write_private_file(const std::string& path, const std::string& bytes) {
  auto replaced = sys::replace_file(path, bytes, {.new_mode = 0600, .keep_mode = false, .follow_links = false});
  if (!replaced) return qm::fail(fmt::format("cannot replace {}: {}", path, sys::errno_text(replaced.error())));
  return {};
}

qm::Result<std::optional<std::string>> read_private_file(const std::string& path) {
  auto bytes = sys::read_file(path, kMaxPrivateFileBytes, {.no_follow = true});
  if (!bytes) {
    // Only ENOENT gives success with an empty optional; other failures stay errors and can't pass
    // for a missing file.
    if (bytes.error().kind == sys::ReadError::Kind::System && bytes.error().code == ENOENT) {
      return std::optional<std::string>{};
    }
    return qm::fail(fmt::format("cannot read {}: {}", path, sys::read_error_text(bytes.error())));
  }
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace desktop
