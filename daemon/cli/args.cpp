/*
 * One pass over the arguments sorts them into positional words and name/value pairs, with every
 * lookup by option name left to the callers.
 */
#include "daemon/cli/args.h"

#include <algorithm>
#include <fmt/format.h>

namespace cli {

qm::Result<CliArgs> parse_args(const std::vector<std::string>& args) {
  CliArgs parsed;
  parsed.json = std::find(args.begin(), args.end(), "--json") != args.end();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--json") continue;
    bool option = (arg.size() > 1 && arg.starts_with("--")) || arg == "-n";
    if (!option) {
      parsed.positional.push_back(arg);
      continue;
    }
    if (i + 1 >= args.size()) return qm::fail(fmt::format("{} needs a value", arg));
    // Stepping `i` here keeps the value from being read again: `-n 20` stores the pair ("-n",
    // "20") and the loop resumes after "20".
    const std::string& value = args[++i];
    if (arg != "--config") parsed.options.emplace_back(arg, value);
  }
  return parsed;
}

}  // namespace cli
