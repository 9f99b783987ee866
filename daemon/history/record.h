// Recording one change of one configuration file: both versions stored as snapshots, one entry
// appended, and then the snapshot folder brought back within the store's cap by giving up versions
// that only hand edits refer to, oldest first. The vault is never snapshotted.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "daemon/history/entry.h"
#include "daemon/history/store.h"

namespace history {

// True when `path` names a vault: the file name is secrets.qmv or has the extension "qmv".
bool is_vault_path(const std::filesystem::path& path);

// `before` is none when the file did not exist (or no earlier version is known). Holds the store's
// lock throughout; snapshots and the log take the permission bits of `path` (at most 0644).
qm::Result<Entry> record_change(const History& history, const std::filesystem::path& path,
                                std::optional<std::string_view> before, std::string_view after,
                                std::string_view source, std::string_view summary);

// Deletes (under the store's lock, held by the caller) snapshots that only "hand-edit" entries refer to, oldest entry first, until objects/ is
// within the cap; the newest version of every file and every program change's versions are kept.
// Problems on the way are ignored.
void thin_snapshots(const History& history);

}  // namespace history
