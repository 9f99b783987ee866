/*
 * Locates the sidecar on disk and asks it for its version. The search tries the running
 * executable's folder first, then walks PATH from left to right and stops at the first executable
 * regular file. Nothing is cached: each version query searches again, then runs the file it found.
 */
#include "daemon/runner/sidecar.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/sys/process.h"
#include "core/text/utf8.h"

namespace runner {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to an executable file counts; folders are refused here
  // because X_OK alone would accept a searchable one.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> executable_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string exe(buf, static_cast<std::size_t>(n));
  auto slash = exe.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // For an executable directly under the root, slash is 0 and one character is kept, giving "/"
  // instead of an empty folder.
  return exe.substr(0, slash == 0 ? 1 : slash);
}

std::string join(const std::string& dir, const char* name) {
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

}  // namespace

std::optional<std::string> find_sidecar_in(const std::optional<std::string>& exe_dir,
                                           const std::optional<std::string>& path_var) {
  if (exe_dir && !exe_dir->empty()) {
    std::string candidate = join(*exe_dir, SIDECAR_NAME);
    if (is_executable_file(candidate)) return candidate;
  }
  if (!path_var) return std::nullopt;
  std::string_view rest = *path_var;
  for (;;) {
    auto colon = rest.find(':');
    // With no colon left, substr takes the whole rest, so the last entry is still tried before the
    // loop ends.
    std::string_view entry = rest.substr(0, colon);
    // An empty or relative entry would resolve against whatever folder the daemon runs in.
    if (entry.starts_with('/')) {
      std::string candidate = join(std::string(entry), SIDECAR_NAME);
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<std::string> find_sidecar() {
  const char* path = std::getenv("PATH");
  return find_sidecar_in(executable_dir(), path ? std::optional<std::string>(path) : std::nullopt);
}

qm::Result<SidecarVersion> sidecar_version() {
  std::optional<std::string> found = find_sidecar();
  if (!found) return qm::fail(SIDECAR_NOT_FOUND);
  sys::Command command;
  command.program = *found;
  command.args = {"--version"};
  command.env_set = {{SIDECAR_ENV_NAME, SIDECAR_ENV_VALUE}};
  command.own_group = true;
  auto ran = sys::run(command, "", std::chrono::seconds(VERSION_WAIT_S));
  if (!ran) return qm::fail(ran.error());
  std::string version(utf8::trim(utf8::lossy(ran->out)));
  // Stopped at the time-out without a word: a path with an empty version would read as working.
  if (ran->status.timed_out && version.empty()) return qm::fail(fmt::format(SIDECAR_SILENT, *found, VERSION_WAIT_S));
  return SidecarVersion{*found, std::move(version)};
}

}  // namespace runner
