/*
 * Turns an editor command and a file path into a launch plan, without starting anything itself.
 * editor_launch splits the command into words and picks the plan by the first word: none means the
 * default editor, a listed terminal editor becomes a shell command inside an AppleScript, and
 * anything else is run directly with the path as an argument.
 */
#include "daemon/ui/editor.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/config/quote.h"
#include "core/text/utf8.h"

namespace ui {

std::string editor_text(const std::optional<std::string>& visual, const std::optional<std::string>& editor) {
  // A set but empty VISUAL hides EDITOR and so leads editor_launch to the default editor.
  if (visual && utf8::is_valid(*visual)) return *visual;
  if (editor && utf8::is_valid(*editor)) return *editor;
  return {};
}

std::vector<std::string> split_words(std::string_view text) { return utf8::split_words(text); }

std::string applescript_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

std::vector<std::string> open_args(std::vector<std::string> flags, const std::string& path) {
  if (path.starts_with("-")) flags.push_back("--");
  flags.push_back(path);
  return flags;
}

EditorLaunch editor_launch(std::string_view editor_text, const std::string& path) {
  std::vector<std::string> words = split_words(editor_text);
  if (words.empty()) return DefaultEditor{open_args({"-t"}, path)};
  const std::string& command = words.front();
  std::size_t slash = command.rfind('/');
  // With /opt/bin/nvim this is nvim, so a full path still matches the list.
  std::string_view name = slash == std::string::npos ? std::string_view(command)
                                                      : std::string_view(command).substr(slash + 1);
  bool dashed = path.starts_with("-");
  if (std::find(TERMINAL_EDITORS.begin(), TERMINAL_EDITORS.end(), name) != TERMINAL_EDITORS.end()) {
    // The path is quoted for the shell first, then the whole line for AppleScript; editor_text
    // goes in unsplit, so the shell parses its options and quotes.
    std::string shell = fmt::format("{}{} {}", editor_text, dashed ? " --" : "", config::posix_quote(path));
    std::string script = fmt::format("tell application \"Terminal\" to do script {}\n"
                                     "tell application \"Terminal\" to activate",
                                     applescript_string(shell));
    return TerminalEditor{{"-e", std::move(script)}};
  }
  DirectEditor direct;
  direct.program = command;
  direct.args.assign(words.begin() + 1, words.end());
  if (dashed) direct.args.push_back("--");
  direct.args.push_back(path);
  direct.fallback_open_args = open_args({"-t"}, path);
  return direct;
}

}  // namespace ui
