// The helpers the configuration commands share: the file an option names, whether two paths name
// one file, an option's value and the message of a configuration that does not load.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "daemon/cli/args.h"
#include "daemon/cli/reply.h"

namespace cli {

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
