// The write transaction: the one road by which configuration commands change a file. The command
// takes the configuration's lock before it first reads, hand edits are recorded, the file is
// replaced atomically, the whole configuration must still load, and then the change is recorded;
// a new text that would not load is rolled back. The lock is held until the command ends, so
// concurrent commands serialise and lose nothing, and a watcher that takes the same lock never
// mistakes the program's own write for a hand edit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/sys/lock.h"
#include "daemon/history/entry.h"
#include "daemon/state/config_file.h"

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
// Fails with "{config_path}: cannot lock: {system error}".
qm::Result<sys::FileLock> lock_config(const std::string& config_path);

// What a writer that may not wait says when another holds the configuration's lock.
inline constexpr const char* CONFIG_BUSY = "the configuration is busy (another quillmar command is changing it); try again";

// The same lock without waiting, for the daemon's worker, which must never freeze behind a
// command (a long import, one stopped with Ctrl-Z): fails with CONFIG_BUSY while another holds it,
// else as lock_config.
qm::Result<sys::FileLock> try_lock_config(const std::string& config_path);

// Under `held` (from lock_config), writes `new_text` to `target` and proves the configuration at `config_path` still loads, then
// records the change in the history under `source` and `summary`. `old_text` is none when the
// command creates the file; a rejected new file is moved aside to its ".yml.rejected" sibling.
// Gives the configuration loaded from the new files; `recorded`, when given, receives the history
// entry as appended (its id is the one the history's lock handed out).
qm::Result<state::ConfigPtr> commit_write(const sys::FileLock& held, const std::string& config_path,
                                          const std::string& target, const std::optional<std::string>& old_text,
                                          const std::string& new_text, std::string_view source,
                                          std::string_view summary, history::Entry* recorded = nullptr);

}  // namespace edit
