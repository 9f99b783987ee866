// The write transaction: the one road by which configuration commands change a file. Hand edits
// are recorded first, the file is replaced atomically, the whole configuration must still load,
// and then the change is recorded; a new text that would not load is rolled back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "daemon/history/entry.h"
#include "daemon/state/config_file.h"

namespace edit {

// The sibling a new version of `target` is written to before the rename: the last extension
// replaced by "yml.qm-tmp" (`suffix`), or ".yml.qm-tmp" appended when the name has none.
std::string sibling_with_extension(const std::string& target, std::string_view suffix);

// Replaces the file `target` with `text` through its ".yml.qm-tmp" sibling, flushed to disk before
// the rename. A symbolic link is followed, so the link stays and the file it names is replaced; an
// existing file keeps its permission bits. Fails with "{target}: {system error}".
qm::Status write_atomic(const std::string& target, std::string_view text);

// Writes `new_text` to `target` and proves the configuration at `config_path` still loads, then
// records the change in the history under `source` and `summary`. `old_text` is none when the
// command creates the file; a rejected new file is moved aside to its ".yml.rejected" sibling.
// Gives the configuration loaded from the new files; `recorded`, when given, receives the history
// entry as appended (its id is the one the log's lock handed out).
qm::Result<state::ConfigPtr> commit_write(const std::string& config_path, const std::string& target,
                                          const std::optional<std::string>& old_text,
                                          const std::string& new_text, std::string_view source,
                                          std::string_view summary, history::Entry* recorded = nullptr);

}  // namespace edit
