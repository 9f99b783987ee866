// The write transaction: the one road by which configuration commands change a file. The command
// takes the configuration's lock before it first reads, hand edits are recorded, the file is
// replaced atomically, the whole configuration must still load, and then the change is recorded;
// a new text that would not load is rolled back. The lock is held until the command ends, so
// concurrent commands serialise and lose nothing, and a watcher that takes the same lock never
// mistakes the program's own write for a hand edit.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/sys/lock.h"
#include "daemon/history/entry.h"
#include "daemon/config/config_file.h"

namespace edit {

// The sibling named like `target` with its last extension replaced by `suffix` ("yml.rejected"),
// or "." and `suffix` appended when the name has none.
std::string sibling_with_extension(const std::string& target, std::string_view suffix);

// Replaces the file `target` with `text` through a temporary of its own, flushed to disk before
// the rename. A symbolic link is followed, so the link stays and the file it names is replaced; an
// existing file keeps its permission bits. Fails with "{target}: {system error}".
qm::Status write_atomic(const std::string& target, std::string_view text);

// The exclusive lock of the configuration at `config_path` (its ".lock" sibling), taken by every
// command that changes a configuration file before it reads anything it will change.
// Fails with "{config_path}: cannot lock: {system error}". Where the configuration's folder does not
// exist there is nothing to lock: the lock then holds nothing, so that the command gives its own
// message for a missing configuration, and commit_write refuses to write under it.
qm::Result<sys::FileLock> lock_config(const std::string& config_path);

// What a writer that may not wait says when another holds the configuration's lock.
inline constexpr const char* CONFIG_BUSY = "the configuration is busy (another quillmar command is changing it); try again";

// The same lock without waiting, for the daemon's worker, which must never freeze behind a
// command (a long import, one stopped with Ctrl-Z): fails with CONFIG_BUSY while another holds it,
// else as lock_config. A brief hold of this process's own (lock_config_briefly) is waited out, at
// most a second: the daemon's watcher recording hand edits after a menu write is no command.
qm::Result<sys::FileLock> try_lock_config(const std::string& config_path);

// lock_config for a short look that never waits on the user (the watcher recording hand edits):
// while it is wanted or held, try_lock_config in this process waits for it instead of refusing.
struct BriefLock {
  explicit BriefLock(const std::string& config_path);
  ~BriefLock();
  BriefLock(const BriefLock&) = delete;
  BriefLock& operator=(const BriefLock&) = delete;
  std::optional<qm::Result<sys::FileLock>> lock;  // as lock_config gives it
};
std::unique_ptr<BriefLock> lock_config_briefly(const std::string& config_path);
// How many try_lock_config calls wait for a brief lock now (what a test waits for).
int writers_waiting_for_brief_locks();

// A command's change made again on the text that stands now, when someone else (an editor) wrote
// the file after the command read it: the new text, or why the change no longer applies. `now` is
// none when the file is gone.
using Redo = std::function<qm::Result<std::string>(const std::optional<std::string>& now)>;

// What a commit leaves: the configuration loaded from the new files and the history entry. When
// the change is in place but its history entry could not be written, `entry` is empty and
// `unrecorded` says so (a warning, not a failure: running the command again would repeat it).
struct Committed {
  state::ConfigPtr config;
  history::Entry entry;
  std::optional<std::string> unrecorded;
};

// Under `held` (from lock_config), writes `new_text` to `target` and proves the configuration at
// `config_path` still loads, then records the change in the history under `source` and `summary`.
// `old_text` is what the command read (none when it creates the file); a rejected new file is moved
// aside to its ".yml.rejected" sibling. The file is replaced only while it still holds `old_text`:
// a change written meanwhile by anyone who does not take the lock is recorded as a hand edit and
// `redo` makes the command's change again on it; without `redo` the command is refused.
qm::Result<Committed> commit_write(const sys::FileLock& held, const std::string& config_path,
                                   const std::string& target, const std::optional<std::string>& old_text,
                                   const std::string& new_text, std::string_view source,
                                   std::string_view summary, const Redo& redo = {});

}  // namespace edit
