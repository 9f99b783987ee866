#include "daemon/main/entry.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "core/config/file_text.h"
#include "core/text/utf8.h"
#include "daemon/base/version.h"
#include "daemon/cli/args.h"
#include "daemon/cli/commands.h"
#include "daemon/cli/dispatch.h"
#include "daemon/cli/edit_commands.h"
#include "daemon/cli/history_commands.h"
#include "daemon/cli/reply.h"
#include "daemon/doctor/selftest_report.h"
#include "daemon/main/diagnostics.h"
#include "daemon/cli/help.h"
#include "daemon/main/run_daemon.h"
#include "daemon/config/paths.h"
#include "daemon/cli/vault.h"

namespace main_ {
namespace {

void print_line(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

bool has_word(const std::vector<std::string>& args, std::size_t from, const char* word) {
  return std::find(args.begin() + static_cast<std::ptrdiff_t>(std::min(from, args.size())), args.end(), word) != args.end();
}

// Each handler gets the configuration path and the whole command line, and gives the exit code,
// or nothing when the line is not a form of its command (a usage error).
using Handler = std::optional<int> (*)(const std::string& config_path, const std::vector<std::string>& args);

std::optional<int> help(const std::string&, const std::vector<std::string>& args) {
  if (args.size() == 1) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (args.size() == 2 && args[0] == "help" && args[1] == "agent") {
    print_line(stdout, AGENT_USAGE);
    return 0;
  }
  return std::nullopt;
}

std::optional<int> version(const std::string&, const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  print_line(stdout, std::string("quillmar-daemon ") + VERSION);
  return 0;
}

// An unsigned decimal count: an optional "+", digits only, no overflow.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The daemon never comes back from these.
std::optional<int> daemon(const std::string& config_path, const std::vector<std::string>&) {
  run_daemon(config_path, Run{});
}

std::optional<int> bench(const std::string& config_path, const std::vector<std::string>& args) {
  run_daemon(config_path, Bench{args.size() > 1 ? parse_count(args[1]).value_or(50) : 50});
}

std::optional<int> selftest(const std::string& config_path, const std::vector<std::string>& args) {
  if (args.size() > 1) run_daemon(config_path, SelfTest{args[1]});
  // The shared temporary folder: another user could have put a link or a folder of theirs there.
  std::string folder = (std::filesystem::temp_directory_path() / "quillmar-selftest").string();
  if (std::string problem = doctor::private_folder_problem(folder); !problem.empty()) {
    print_line(stderr, "quillmar: " + problem);
    return 1;
  }
  run_daemon(config_path, SelfTest{folder});
}

// A configuration command: the configuration path and the parsed command line.
using ConfigHandler = qm::Result<cli::CommandReply> (*)(const std::string& config_path, const cli::CliArgs& args);

// `check` takes any number of words (an optional file).
constexpr std::size_t ANY_WORDS = static_cast<std::size_t>(-1);

// One form of a command. A command that reads the whole command line has a `line` handler; a
// configuration command has a `config` handler for the exact number of positional words (the
// command word first) and, for some, a fixed second word.
struct Command {
  const char* word;
  Handler line = nullptr;
  ConfigHandler config = nullptr;
  std::size_t words = 0;
  const char* second = nullptr;
};

// The program's one table of command words.
constexpr Command COMMANDS[] = {
    {.word = "help", .line = help},
    {.word = "--help", .line = help},
    {.word = "-h", .line = help},
    {.word = "--version", .line = version},
    {.word = "secret", .line = cli::run_vault_command},
    {.word = "password", .line = cli::run_vault_command},
    {.word = "unlock", .line = cli::run_vault_command},
    {.word = "lock", .line = cli::run_vault_command},
    {.word = "run", .line = daemon},
    {.word = "--config", .line = daemon},
    {.word = "bench", .line = bench},
    {.word = "selftest", .line = selftest},
    {.word = "selftest-window", .line = selftest_window_command},
    {.word = "doctor", .line = doctor_command},
    {.word = "autostart", .line = autostart_command},
    {.word = "chord", .line = chord_command},
    {.word = "check", .config = cli::check_command, .words = ANY_WORDS},
    {.word = "add", .config = cli::add_command, .words = 1},
    {.word = "list", .config = cli::list_command, .words = 1},
    {.word = "vars", .config = cli::vars_command, .words = 1},
    {.word = "undo", .config = [](const std::string& c, const cli::CliArgs&) { return cli::undo_command(c); }, .words = 1},
    {.word = "history", .config = cli::history_command, .words = 1},
    {.word = "rm",
     .config = [](const std::string& c, const cli::CliArgs& a) { return cli::rm_command(c, a.positional[1]); },
     .words = 2},
    {.word = "set",
     .config = [](const std::string& c, const cli::CliArgs& a) { return cli::set_command(c, a.positional[1], a); },
     .words = 2},
    {.word = "show",
     .config = [](const std::string& c, const cli::CliArgs& a) { return cli::show_command(c, a.positional[1]); },
     .words = 2},
    {.word = "explain", .config = cli::explain_command, .words = 2},
    {.word = "restore",
     .config = [](const std::string& c, const cli::CliArgs& a) {
       return cli::restore_command(c, a.positional[1], cli::first_option(a, "--file"));
     },
     .words = 2},
    {.word = "pack",
     .config = [](const std::string& c, const cli::CliArgs& a) { return cli::pack_new_command(c, a.positional[2]); },
     .words = 3,
     .second = "new"},
    {.word = "import",
     .config = [](const std::string& c, const cli::CliArgs& a) {
       return cli::import_command(c, a.positional[1], a.positional[2], a);
     },
     .words = 3},
    {.word = "rename",
     .config = [](const std::string& c, const cli::CliArgs& a) {
       return cli::rename_command(c, a.positional[1], a.positional[2]);
     },
     .words = 3},
    {.word = "var",
     .config = [](const std::string& c, const cli::CliArgs& a) { return cli::var_rm_command(c, a.positional[2]); },
     .words = 3,
     .second = "rm"},
    {.word = "var",
     .config = [](const std::string& c, const cli::CliArgs& a) {
       return cli::var_set_command(c, a.positional[2], a.positional[3]);
     },
     .words = 4,
     .second = "set"},
};

// The configuration command whose form the positional words fit; any command line that fits none
// fails with the agent usage line.
qm::Result<cli::CommandReply> run_config_command(const std::string& config_path, const cli::CliArgs& args) {
  const std::vector<std::string>& words = args.positional;
  if (words.empty()) return qm::fail(AGENT_USAGE);
  for (const Command& command : COMMANDS) {
    if (command.config == nullptr || words[0] != command.word) continue;
    if (command.words != ANY_WORDS && words.size() != command.words) continue;
    if (command.second && words[1] != command.second) continue;
    return command.config(config_path, args);
  }
  return qm::fail(AGENT_USAGE);
}

int config_command(const std::string& config_path, const std::vector<std::string>& args) {
  bool json_mode = has_word(args, 0, "--json");
  auto parsed = cli::parse_args(args);
  if (!parsed) return cli::print_failure(parsed.error(), json_mode);
  auto reply = run_config_command(config_path, *parsed);
  return reply ? cli::print_reply(*reply, json_mode) : cli::print_failure(reply.error(), json_mode);
}

// The folder chosen in the menu, when the remembered path still names an existing folder.
std::optional<std::string> remembered_config() {
  // Read like a configuration file: close-on-exec, regular files only, bounded, UTF-8.
  auto content = config::read_text_file(state::config_dir_file_path());
  if (!content) return std::nullopt;
  std::string folder(utf8::trim(*content));
  struct stat st{};
  if (folder.empty() || folder[0] != '/' || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  return state::join_path(folder, "quillmar.yml");
}

}  // namespace

std::optional<std::string> resolve_config_path(const std::vector<std::string>& args) {
  auto flag = std::find(args.begin(), args.end(), "--config");
  if (flag != args.end()) {
    if (flag + 1 == args.end()) return std::nullopt;
    return state::expand_tilde(*(flag + 1));
  }
  const char* env = std::getenv("QUILLMAR_CONFIG");
  if (env && *env && utf8::is_valid(env)) return std::string(env);
  if (auto remembered = remembered_config()) return remembered;
  return state::join_path(state::home_dir(), ".config/quillmar/quillmar.yml");
}

void usage_exit() {
  std::fflush(stdout);
  print_line(stderr, USAGE_LINE);
  std::exit(2);
}

int main(const std::vector<std::string>& args) {
  std::optional<std::string> path = resolve_config_path(args);
  if (!path) usage_exit();
  if (args.empty()) run_daemon(*path, Run{});
  const std::string first = args[0];
  // A leading `--config PATH` starts the daemon, and a leading `--json` names no command.
  for (const Command& command : COMMANDS) {
    if (first != command.word) continue;
    if (command.config) return config_command(*path, args);
    if (auto code = command.line(*path, args)) return *code;
    break;
  }
  usage_exit();
}

}  // namespace main_
