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
#include "daemon/cli/dispatch.h"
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

std::optional<int> config_command(const std::string& config_path, const std::vector<std::string>& args) {
  bool json_mode = has_word(args, 0, "--json");
  auto parsed = cli::parse_args(args);
  if (!parsed) return cli::print_failure(parsed.error(), json_mode);
  auto reply = cli::run_config_command(config_path, *parsed);
  return reply ? cli::print_reply(*reply, json_mode) : cli::print_failure(reply.error(), json_mode);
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

struct Command {
  const char* word;
  Handler handler;
};

constexpr Command COMMANDS[] = {
    {"help", help},
    {"--help", help},
    {"-h", help},
    {"--version", version},
    {"check", config_command},
    {"secret", cli::run_vault_command},
    {"password", cli::run_vault_command},
    {"unlock", cli::run_vault_command},
    {"lock", cli::run_vault_command},
    {"run", daemon},
    {"--config", daemon},
    {"bench", bench},
    {"selftest", selftest},
    {"selftest-window", selftest_window_command},
    {"doctor", doctor_command},
    {"autostart", autostart_command},
    {"chord", chord_command},
};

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
  for (const Command& command : COMMANDS) {
    if (first != command.word) continue;
    if (auto code = command.handler(*path, args)) return *code;
    break;
  }
  // The configuration commands' words are known to their own dispatcher. A leading
  // `--config PATH` starts the daemon, and a leading `--json` names no command.
  if (cli::is_command_word(first)) {
    if (auto code = config_command(*path, args)) return *code;
  }
  usage_exit();
}

}  // namespace main_
