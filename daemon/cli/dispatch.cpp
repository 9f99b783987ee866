#include "daemon/cli/dispatch.h"

#include <filesystem>
#include <fmt/format.h>
#include <vector>

#include "daemon/cli/commands.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/history_commands.h"
#include "daemon/cli/help.h"
#include "daemon/config/paths.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

using Handler = qm::Result<CommandReply> (*)(const std::string&, const CliArgs&);

// `check` takes any number of words (an optional file).
constexpr std::size_t ANY_WORDS = static_cast<std::size_t>(-1);

struct Command {
  const char* first;
  const char* second;  // a fixed second word, or nullptr
  std::size_t words;   // exact number of positional words, or ANY_WORDS
  Handler handler;
};

constexpr Command COMMANDS[] = {
    {"check", nullptr, ANY_WORDS, check_command},
    {"add", nullptr, 1, add_command},
    {"list", nullptr, 1, list_command},
    {"vars", nullptr, 1, vars_command},
    {"undo", nullptr, 1, [](const std::string& c, const CliArgs&) { return undo_command(c); }},
    {"history", nullptr, 1, history_command},
    {"rm", nullptr, 2, [](const std::string& c, const CliArgs& a) { return rm_command(c, a.positional[1]); }},
    {"set", nullptr, 2, [](const std::string& c, const CliArgs& a) { return set_command(c, a.positional[1], a); }},
    {"show", nullptr, 2, [](const std::string& c, const CliArgs& a) { return show_command(c, a.positional[1]); }},
    {"explain", nullptr, 2, explain_command},
    {"restore", nullptr, 2,
     [](const std::string& c, const CliArgs& a) { return restore_command(c, a.positional[1], first_option(a, "--file")); }},
    {"pack", "new", 3, [](const std::string& c, const CliArgs& a) { return pack_new_command(c, a.positional[2]); }},
    {"import", nullptr, 3,
     [](const std::string& c, const CliArgs& a) { return import_command(c, a.positional[1], a.positional[2], a); }},
    {"rename", nullptr, 3,
     [](const std::string& c, const CliArgs& a) { return rename_command(c, a.positional[1], a.positional[2]); }},
    {"var", "rm", 3, [](const std::string& c, const CliArgs& a) { return var_rm_command(c, a.positional[2]); }},
    {"var", "set", 4,
     [](const std::string& c, const CliArgs& a) { return var_set_command(c, a.positional[2], a.positional[3]); }},
};

}  // namespace

qm::Result<CommandReply> run_config_command(const std::string& config_path, const CliArgs& args) {
  const std::vector<std::string>& words = args.positional;
  if (words.empty()) return qm::fail(main_::AGENT_USAGE);
  for (const Command& command : COMMANDS) {
    if (words[0] != command.first || (command.words != ANY_WORDS && words.size() != command.words)) continue;
    if (command.second && words[1] != command.second) continue;
    return command.handler(config_path, args);
  }
  return qm::fail(main_::AGENT_USAGE);
}

bool is_command_word(std::string_view word) {
  for (const Command& command : COMMANDS) {
    if (word == command.first) return true;
  }
  return false;
}

std::string resolve_target_path(const std::string& config_path, const std::optional<std::string>& value) {
  if (!value) return config_path;
  std::string path = state::expand_tilde(*value);
  if (!path.empty() && path[0] == '/') return path;
  fs::path config(config_path);
  // A bare file name has an empty parent (the value stays relative to the working folder); a path
  // without any parent, such as "/", uses ".".
  fs::path parent = config.relative_path().empty() ? fs::path(".") : config.parent_path();
  return (parent / path).string();
}

bool same_file(const std::string& a, const std::string& b) {
  // Components without the empty one a trailing slash leaves, so "a/b/" and "a//b" equal "a/b".
  auto components = [](const std::string& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    std::vector<std::string> parts;
    for (const fs::path& part : ec ? fs::path(path) : real) {
      if (!part.empty()) parts.push_back(part.string());
    }
    return parts;
  };
  return components(a) == components(b);
}

std::optional<std::string> first_option(const CliArgs& args, std::string_view name) {
  for (const auto& [option, value] : args.options) {
    if (option == name) return value;
  }
  return std::nullopt;
}

std::string not_loaded(const std::string& error) {
  return fmt::format("{} (run `quillmar check` and fix it first)", error);
}

}  // namespace cli
