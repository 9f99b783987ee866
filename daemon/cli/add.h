// What `add` shares with `set` and `import`: reading the body and the `--when` options as typed,
// and committing new chord items to a configuration file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/sys/lock.h"
#include "daemon/config/write.h"
#include "daemon/cli/args.h"
#include "daemon/agent/insert.h"
#include "daemon/config/config_file.h"

namespace cli {

// "\n" becomes a line feed, "\t" a tab and "\\" one backslash; any other backslash stays as typed.
std::string unescape_body(std::string_view body);

// Every `--when` value, in order.
std::vector<std::string> when_values(const CliArgs& args);

// ASCII letters lower-cased, then sorted in byte order (duplicates kept), so that two scopes
// compare equal whatever their order and case.
std::vector<std::string> normalize_app_list(std::vector<std::string> apps);

// Appends the chords to `target` (one of the configuration's files) through the write transaction,
// recorded under `source`, under the configuration's lock `held`. A commit the configuration would
// not load with says "not added".
qm::Result<edit::Committed> append_chords(const sys::FileLock& held, const std::string& config_path,
                                          const std::string& target, const std::vector<agent::NewChord>& chords,
                                          std::string_view source);

}  // namespace cli
