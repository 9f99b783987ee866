/*
 * Turns KEY=VALUE text into a map in one pass over string views, copying only when a pair is
 * stored. The loader finds the file and checks its size and encoding first, then hands the text to
 * the parser, which skips lines it cannot use instead of failing.
 */
#include "daemon/config/env_file.h"

#include <filesystem>

#include "core/config/file_text.h"
#include "core/sys/file.h"
#include "core/text/utf8.h"

namespace worker {
namespace {

std::string_view strip_all(std::string_view text, char quote) {
  while (!text.empty() && text.front() == quote) text.remove_prefix(1);
  while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  return text;
}

}  // namespace

std::map<std::string, std::string> read_env_file(std::string_view text) {
  std::map<std::string, std::string> env;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Without a final newline, end is the text's size, so pos lands one past it and the loop ends.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = utf8::trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.size() >= 7 && line.starts_with("export ")) line.remove_prefix(7);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = utf8::trim(line.substr(0, eq));
    // The order matters for nested quotes: "'a'" becomes a, while '"a"' keeps its double quotes.
    std::string_view value = strip_all(strip_all(utf8::trim(line.substr(eq + 1)), '"'), '\'');
    env[std::string(name)] = std::string(value);
  }
  return env;
}

std::map<std::string, std::string> load_env_file(const std::string& config_path) {
  std::filesystem::path path = std::filesystem::path(config_path).parent_path() / "env";
  auto text = sys::read_file(path.string(), config::kMaxFileBytes);
  if (!text || !utf8::is_valid(*text)) return {};
  return read_env_file(*text);
}

}  // namespace worker
