// The configuration commands that edit files as lines: rm, rename, set, var set, var rm, pack new
// and import. Each loads the configuration first, computes one file's new text and commits it
// through the write transaction, which puts the file back when the configuration would not load.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "daemon/cli/args.h"
#include "daemon/cli/reply.h"
#include "daemon/save/include_list.h"

namespace cli {

// Comments the chord's item out under a dated note, in whichever file holds it.
qm::Result<CommandReply> rm_command(const std::string& config_path, const std::string& keys);

// Rewrites the keys value on the item's first line and nothing else.
qm::Result<CommandReply> rename_command(const std::string& config_path, const std::string& old_keys,
                                        const std::string& new_keys);

// Adds the chord, or swaps the body (and, with --when, the apps) of the existing one in place.
qm::Result<CommandReply> set_command(const std::string& config_path, const std::string& keys, const CliArgs& args);

qm::Result<CommandReply> var_set_command(const std::string& config_path, const std::string& name,
                                         const std::string& value);
qm::Result<CommandReply> var_rm_command(const std::string& config_path, const std::string& name);

// Creates packs/NAME.yml (never over an existing file) and switches it on in `include:`.
qm::Result<CommandReply> pack_new_command(const std::string& config_path, const std::string& name);

// True when an enabled entry has exactly this name.
bool find_enabled_include(const std::vector<save::IncludeEntry>& entries, std::string_view name);

// "pack not included: {}" around the commit's error.
std::string pack_not_included_error(std::string_view error);

// Converts FILE from another snippet tool's format and appends what it can take over in one commit.
qm::Result<CommandReply> import_command(const std::string& config_path, const std::string& format,
                                        const std::string& file, const CliArgs& args);

}  // namespace cli
