#include <fmt/format.h>

#include "daemon/cli/commands.h"

namespace cli {

// Rows of chords need the built configuration, which this build's loader does not make yet.
qm::Result<CommandReply> list_command(const std::string&, const CliArgs&) {
  return qm::fail("`list` is not available in this build");
}

qm::Result<CommandReply> explain_command(const std::string&, const CliArgs&) {
  return qm::fail("`explain` is not available in this build");
}

}  // namespace cli
