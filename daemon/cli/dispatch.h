// The configuration commands' dispatcher: picks the command from the positional words and hands
// it the configuration path and the options. Also the helpers several commands share for the
// file an option names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "daemon/cli/args.h"
#include "daemon/cli/reply.h"

namespace cli {

// Any command line that fits no command fails with the agent usage line.
qm::Result<CommandReply> run_config_command(const std::string& config_path, const CliArgs& args);

// Whether `word` starts one of the commands above (the first positional word).
bool is_command_word(std::string_view word);

// The file a `--file` or `--in` value names: the configuration path when there is none; an
// absolute value (after `~` expansion) as it is; anything else under the configuration's folder.
std::string resolve_target_path(const std::string& config_path, const std::optional<std::string>& value);

// Whether two paths name the same file: both are canonicalised where the file system allows, then
// compared component by component.
bool same_file(const std::string& a, const std::string& b);

// The value of the first option named `name`, if any.
std::optional<std::string> first_option(const CliArgs& args, std::string_view name);

// "{} (run `quillmar check` and fix it first)": how every command that needs the configuration
// fails when it does not load.
std::string not_loaded(const std::string& error);

}  // namespace cli
