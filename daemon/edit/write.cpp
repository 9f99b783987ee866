/*
 * Puts a new configuration text on disk and keeps it only if the whole configuration then loads. A
 * caller takes the lock first, waiting or not, and passes it to commit_write, which looks for hand
 * edits, replaces the file, loads the configuration and records the change in the history. If
 * loading fails, the old text is written back, or a file that did not exist before is moved aside.
 */
#include "daemon/edit/write.h"

#include <cerrno>
#include <filesystem>
#include <fmt/format.h>

#include "core/sys/errno_text.h"
#include "core/sys/replace.h"
#include "daemon/history/hand_edits.h"
#include "daemon/history/record.h"
#include "daemon/history/store.h"
#include "daemon/state/tracked_files.h"

namespace edit {
namespace {

namespace fs = std::filesystem;

}  // namespace

// With the suffix "yml.rejected", "quillmar.yml" becomes "quillmar.yml.rejected" in the same
// directory, and ".hidden" becomes ".hidden.yml.rejected". Only the last extension is dropped.
std::string sibling_with_extension(const std::string& target, std::string_view suffix) {
  fs::path path(target);
  std::string name = path.filename().string();
  std::size_t dot = name.rfind('.');
  // A leading dot (".hidden") starts a name, not an extension.
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return (path.parent_path() / (stem + "." + std::string(suffix))).string();
}

qm::Status write_atomic(const std::string& target, std::string_view text) {
  auto replaced = sys::replace_file(target, text);
  if (!replaced) return qm::fail(fmt::format("{}: {}", target, sys::errno_text(replaced.error())));
  return {};
}

qm::Result<sys::FileLock> lock_config(const std::string& config_path) {
  auto lock = sys::FileLock::acquire(config_path);
  if (!lock) return qm::fail(fmt::format("{}: cannot lock: {}", config_path, sys::errno_text(lock.error())));
  return std::move(*lock);
}

qm::Result<sys::FileLock> try_lock_config(const std::string& config_path) {
  auto lock = sys::FileLock::try_acquire(config_path);
  // EWOULDBLOCK means that another holder has the lock. It is tested before the general case so
  // that callers get CONFIG_BUSY and not a system error text.
  if (!lock && lock.error() == EWOULDBLOCK) return qm::fail(CONFIG_BUSY);
  if (!lock) return qm::fail(fmt::format("{}: cannot lock: {}", config_path, sys::errno_text(lock.error())));
  return std::move(*lock);
}

// The unnamed lock parameter makes the caller show that it holds a lock; nothing here checks that
// it belongs to `config_path`.
qm::Result<state::ConfigPtr> commit_write(const sys::FileLock&, const std::string& config_path,
                                          const std::string& target, const std::optional<std::string>& old_text,
                                          const std::string& new_text, std::string_view source,
                                          std::string_view summary, history::Entry* recorded) {
  history::History store = history::open(config_path);
  // Has to come before the write, while the files on disk still hold what stood there before this
  // edit.
  history::check_hand_edits(store, config_path, state::tracked_files);

  if (auto written = write_atomic(target, new_text); !written) return qm::fail(written.error());

  // Loads from `config_path` even when `target` is another file, since the new text has to work as
  // part of the whole configuration.
  auto loaded = state::load_config_file(config_path);
  if (!loaded) {
    if (old_text) {
      if (auto restored = write_atomic(target, *old_text); !restored) return qm::fail(restored.error());
    } else {
      // If `target` is a link, the file behind it is renamed and the link itself stays; the new
      // name is built from that real path too.
      auto real = sys::link_target(target);
      std::string moved = real ? *real : target;
      (void)sys::rename_file(moved, sibling_with_extension(moved, "yml.rejected"));
    }
    return qm::fail(fmt::format("not changed (the config would not load, file left as it was): {}", loaded.error()));
  }

  std::optional<std::string_view> before;
  if (old_text) before = *old_text;
  // Reached only after a successful load, so a text that was rolled back never enters the history
  // as a change.
  auto entry = history::record_change(store, target, before, new_text, source, summary);
  if (!entry) return qm::fail(entry.error());
  if (recorded) *recorded = std::move(*entry);
  return loaded;
}

}  // namespace edit
