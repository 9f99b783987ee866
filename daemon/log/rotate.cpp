/*
 * Caps a log by renaming it aside and appends lines to the live file. Each append opens the path
 * afresh, so the first one after a rotation creates a new live file.
 */
#include "daemon/log/rotate.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/sys/folders.h"

namespace log_ {

std::string rotated_path(const std::string& path, int n) {
  std::filesystem::path p(path);
  p.replace_extension("log." + std::to_string(n));
  return p.string();
}

void rotate_if_full(const std::string& path, std::uint64_t limit) {
  struct stat st{};
  // The size is tested before the next line is added, so a log can pass the limit by its last
  // line.
  if (::stat(path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < limit) return;
  // Oldest first: the reverse order would overwrite .1 with the live log before .1 had moved to
  // .2.
  std::rename(rotated_path(path, 2).c_str(), rotated_path(path, 3).c_str());
  std::rename(rotated_path(path, 1).c_str(), rotated_path(path, 2).c_str());
  std::rename(path.c_str(), rotated_path(path, 1).c_str());
}

void create_log_folder(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) sys::create_private_folders(parent.string());
}

bool append_line(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* data = line.data();
  std::size_t left = line.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    // An interrupted call is repeated, and a short write goes on from the first unwritten byte.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace log_
