// The commands that read and use the change history: `history` lists recorded changes, `show`
// prints one as a line diff, `restore` writes a recorded version back and `undo` puts back the
// version from before the newest change. Restoring never rewrites the log: it is itself a change,
// committed through the write transaction and recorded with the source "restore".
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "core/sys/lock.h"
#include "daemon/cli/args.h"
#include "daemon/cli/reply.h"
#include "daemon/history/entry.h"
#include "daemon/history/store.h"

namespace cli {

// `history [--file F] [-n N]`: the last N entries (50 by default), oldest first.
qm::Result<CommandReply> history_command(const std::string& config_path, const CliArgs& args);

// `show ID`: the entry's header and the lines its change added and removed.
qm::Result<CommandReply> show_command(const std::string& config_path, const std::string& id);

// The entry with the id written as `text` ("12", "#12"), or why there is none.
qm::Result<history::Entry> parse_history_id(const std::filesystem::path& root, const std::string& text);

// `restore ID [--file F]`: the version after change ID, of F when given.
qm::Result<CommandReply> restore_command(const std::string& config_path, const std::string& id,
                                         const std::optional<std::string>& file);

// `undo`: the version before the newest change that has one.
qm::Result<CommandReply> undo_command(const std::string& config_path);

// Writes the snapshot `hash` back to the stored file `file` (a file of the configuration only)
// through the write transaction, under the configuration's lock `held`.
qm::Result<CommandReply> restore_version(const sys::FileLock& held, const std::string& config_path,
                                         const history::History& history,
                                         const std::string& file, const std::string& hash,
                                         const std::string& summary);

}  // namespace cli
