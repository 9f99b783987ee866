// The configuration commands answered by the dispatcher itself: check, add, list, vars and
// explain. Each gets the configuration path and the split command line.
#pragma once

#include <string>

#include "core/result.h"
#include "daemon/cli/args.h"
#include "daemon/cli/reply.h"

namespace cli {

qm::Result<CommandReply> check_command(const std::string& config_path, const CliArgs& args);
qm::Result<CommandReply> add_command(const std::string& config_path, const CliArgs& args);
qm::Result<CommandReply> vars_command(const std::string& config_path, const CliArgs& args);
qm::Result<CommandReply> list_command(const std::string& config_path, const CliArgs& args);
qm::Result<CommandReply> explain_command(const std::string& config_path, const CliArgs& args);

}  // namespace cli
