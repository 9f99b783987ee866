#include "daemon/edit/write.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "daemon/history/files.h"
#include "daemon/history/hand_edits.h"
#include "daemon/history/record.h"
#include "daemon/history/store.h"
#include "daemon/state/tracked_files.h"

namespace edit {
namespace {

namespace fs = std::filesystem;

// The file a write lands on: the target itself, or the file its symbolic links lead to.
fs::path resolved_target(const std::string& target) {
  std::error_code ec;
  fs::path path(target);
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? path : real;
}

qm::Status fail_with(const std::string& target, int err) {
  return qm::fail(fmt::format("{}: {}", target, history::files::errno_text(err)));
}

}  // namespace

std::string sibling_with_extension(const std::string& target, std::string_view suffix) {
  fs::path path(target);
  std::string name = path.filename().string();
  std::size_t dot = name.rfind('.');
  // A leading dot (".hidden") starts a name, not an extension.
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return (path.parent_path() / (stem + "." + std::string(suffix))).string();
}

qm::Status write_atomic(const std::string& target, std::string_view text) {
  fs::path real = resolved_target(target);
  std::string tmp = sibling_with_extension(real.string(), "yml.qm-tmp");
  struct stat st {};
  bool existed = ::stat(real.c_str(), &st) == 0;

  // A new file gets the usual 0666 less the umask; a replaced one keeps its own bits.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail_with(target, errno);
  qm::Status done = history::files::write_all(fd, text);
  if (done && existed && ::fchmod(fd, st.st_mode & 07777) != 0) done = qm::fail(history::files::errno_text(errno));
  // Without the flush a crash soon after the rename can leave an empty file under the final name.
  if (done && ::fsync(fd) != 0) done = qm::fail(history::files::errno_text(errno));
  if (::close(fd) != 0 && done) done = qm::fail(history::files::errno_text(errno));
  if (done && ::rename(tmp.c_str(), real.c_str()) != 0) done = qm::fail(history::files::errno_text(errno));
  if (!done) return qm::fail(fmt::format("{}: {}", target, done.error()));
  // The rename is durable once the folder is flushed too; a failure there leaves nothing to act on.
  fs::path folder = real.has_parent_path() ? real.parent_path() : fs::path(".");
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

qm::Result<state::ConfigPtr> commit_write(const std::string& config_path, const std::string& target,
                                          const std::optional<std::string>& old_text,
                                          const std::string& new_text, std::string_view source,
                                          std::string_view summary, history::Entry* recorded) {
  history::History store = history::open(config_path);
  history::check_hand_edits(store, config_path, state::tracked_files);

  if (auto written = write_atomic(target, new_text); !written) return qm::fail(written.error());

  auto loaded = state::load_config_file(config_path);
  if (!loaded) {
    if (old_text) {
      if (auto restored = write_atomic(target, *old_text); !restored) return qm::fail(restored.error());
    } else {
      fs::path real = resolved_target(target);
      std::error_code ignored;
      fs::rename(real, sibling_with_extension(real.string(), "yml.rejected"), ignored);
    }
    return qm::fail(fmt::format("not changed (the config would not load, file left as it was): {}", loaded.error()));
  }

  std::optional<std::string_view> before;
  if (old_text) before = *old_text;
  auto entry = history::record_change(store, target, before, new_text, source, summary);
  if (!entry) return qm::fail(entry.error());
  if (recorded) *recorded = std::move(*entry);
  return loaded;
}

}  // namespace edit
