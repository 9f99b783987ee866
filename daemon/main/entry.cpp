#include "daemon/main/entry.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "core/config/file_text.h"
#include "core/text/utf8.h"
#include "daemon/cli/args.h"
#include "daemon/cli/dispatch.h"
#include "daemon/main/check.h"
#include "daemon/main/help.h"
#include "daemon/main/run_daemon.h"
#include "daemon/state/paths.h"
#include "daemon/vault/commands.h"

namespace main_ {
namespace {

void print_line(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

bool has_word(const std::vector<std::string>& args, std::size_t from, const char* word) {
  return std::find(args.begin() + static_cast<std::ptrdiff_t>(std::min(from, args.size())), args.end(), word) != args.end();
}

bool is_config_command(const std::string& word) {
  static constexpr const char* WORDS[] = {"add", "set", "var", "rm", "list", "pack", "vars", "show",
                                          "undo", "import", "rename", "explain", "history", "restore"};
  return std::find(std::begin(WORDS), std::end(WORDS), word) != std::end(WORDS);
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

// An unsigned decimal count: an optional "+", digits only, no overflow.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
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
  const std::size_t count = args.size();
  const std::string first = count > 0 ? args[0] : "";
  const std::string second = count > 1 ? args[1] : "";

  if ((first == "help" || first == "--help" || first == "-h") && count == 1) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (first == "help" && count == 2 && second == "agent") {
    print_line(stdout, AGENT_USAGE);
    return 0;
  }
  if (first == "--version" && count == 1) {
    print_line(stdout, std::string("quillmar-daemon ") + VERSION);
    return 0;
  }
  if (first == "check" && !has_word(args, 0, "--json")) return check_command(*path, args);
  if (auto code = cli::run_vault_command(*path, args)) return *code;
  // The first argument names the command: a leading `--config PATH` starts the daemon, and a
  // leading `--json` names none.
  if (is_config_command(first) || (first == "check" && has_word(args, 0, "--json"))) {
    bool json_mode = has_word(args, 0, "--json");
    auto parsed = cli::parse_args(args);
    if (!parsed) return cli::print_failure(parsed.error(), json_mode);
    auto reply = cli::run_config_command(*path, *parsed);
    return reply ? cli::print_reply(*reply, json_mode) : cli::print_failure(reply.error(), json_mode);
  }

  if (count == 0 || first == "run" || first == "--config") run_daemon(*path, Run{});
  if (first == "bench") run_daemon(*path, Bench{count > 1 ? parse_count(second).value_or(50) : 50});
  if (first == "selftest") {
    run_daemon(*path, SelfTest{count > 1 ? second : (std::filesystem::temp_directory_path() / "quillmar-selftest").string()});
  }

  // The diagnostics and `chord` are answered by subsystems that this build does not have yet.
  usage_exit();
}

}  // namespace main_
