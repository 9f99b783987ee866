#include <fmt/format.h>

#include "daemon/agent/locate.h"
#include "daemon/cli/chord_rows.h"
#include "daemon/cli/commands.h"
#include "daemon/runner/sidecar.h"
#include "daemon/config/config_file.h"
#include "daemon/config/paths.h"

namespace cli {

// With --json, a configuration that does not load is this command's answer, not its failure:
// agents read the location from `errors`. People get the loader's message and exit code 1.
qm::Result<CommandReply> check_command(const std::string& config_path, const CliArgs& args) {
  std::string path = args.positional.size() > 1 ? state::expand_tilde(args.positional[1]) : config_path;
  CommandReply reply;
  auto loaded = state::load_config_file(path);
  if (!loaded) {
    if (!args.json) return qm::fail(fmt::format("{}: {}", path, loaded.error()));
    agent::ErrorLocation at = agent::locate_error(loaded.error(), path);
    json::Object error{{"file", at.file}, {"line", at.line}, {"column", at.column}, {"message", at.message}};
    reply.json = {{"ok", false}, {"errors", json::Array{error}}};
    return reply;
  }
  json::Array warnings;
  for (const std::string& warning : (*loaded)->warnings) {
    warnings.emplace_back(warning);
    reply.text += fmt::format("warning: {}\n", warning);
  }
  reply.text += fmt::format("ok: {} chords ({})", (*loaded)->order.size(), path);
  // People also learn whether `run:` chords can work here; agents ask the Doctor.
  if (!args.json) {
    auto sidecar = runner::sidecar_version();
    if (sidecar) reply.text += fmt::format("\nulk: {} ({})", sidecar->path, sidecar->version);
    else if (has_run_chords(**loaded)) reply.text += fmt::format("\nwarning: run: chords present but {}", sidecar.error());
    else reply.text += fmt::format("\nulk: {}", sidecar.error());
  }
  reply.json = {{"ok", true}, {"chords", (*loaded)->order.size()}, {"file", path}, {"warnings", warnings}};
  return reply;
}

}  // namespace cli
