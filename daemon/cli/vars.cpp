/*
 * Lists the loaded configuration's variables as text and as JSON, filling both in one pass.
 */
#include <fmt/format.h>

#include "daemon/cli/commands.h"
#include "daemon/cli/dispatch.h"
#include "daemon/config/config_file.h"

namespace cli {

qm::Result<CommandReply> vars_command(const std::string& config_path, const CliArgs&) {
  auto loaded = state::load_config_file(config_path);
  if (!loaded) return qm::fail(not_loaded(loaded.error()));
  CommandReply reply;
  json::Object vars;
  for (const auto& [name, value] : (*loaded)->vars) {
    // The separator goes before each line but the first, so no newline ends the text.
    if (!reply.text.empty()) reply.text += '\n';
    reply.text += fmt::format("{} = {}", name, value);
    vars[name] = value;
  }
  reply.json = {{"ok", true}, {"vars", vars}};
  return reply;
}

}  // namespace cli
