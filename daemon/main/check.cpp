/*
 * Turns parsing and loading into output and an exit code: a failure of either goes to standard
 * error and gives 1, while warnings go to standard output and still end in 0.
 */
#include "daemon/main/check.h"

#include <cstdio>
#include <fmt/format.h>

#include "daemon/cli/args.h"
#include "daemon/state/config_file.h"
#include "daemon/state/paths.h"

namespace main_ {

int check_command(const std::string& config_path, const std::vector<std::string>& args) {
  auto parsed = cli::parse_args(args);
  if (!parsed) {
    fmt::print(stderr, "quillmar: {}\n", parsed.error());
    return 1;
  }
  // positional[0] is the command word, so a file is present only from two words on.
  std::string file = parsed->positional.size() > 1 ? state::expand_tilde(parsed->positional[1]) : config_path;
  auto loaded = state::load_config_file(file);
  if (!loaded) {
    std::fflush(stdout);
    fmt::print(stderr, "quillmar: {}: {}\n", file, loaded.error());
    return 1;
  }
  for (const std::string& warning : (*loaded)->warnings) fmt::print("warning: {}\n", warning);
  fmt::print("ok: {} chords ({})\n", (*loaded)->order.size(), file);
  return 0;
}

}  // namespace main_
