// Which editor opens the configuration, and how: the daemon has no terminal, so a terminal editor
// runs inside a new Terminal window through AppleScript; any other editor command is started
// directly with the file as its last argument; without one, the default text editor opens it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ui {

// Command names run inside Terminal, compared exactly with the command word's last "/" component.
inline constexpr std::array<std::string_view, 10> TERMINAL_EDITORS{"vi",   "hx",   "vim",   "kak",   "nvim",
                                                                   "nano", "pico", "emacs", "helix", "micro"};

// The editor text: VISUAL when it is set and valid UTF-8 (even when empty), else EDITOR the same
// way, else empty.
std::string editor_text(const std::optional<std::string>& visual, const std::optional<std::string>& editor);

// The words of a text, split at Unicode white space.
std::vector<std::string> split_words(std::string_view text);

// Text as an AppleScript string literal: in double quotes, with backslash, double quote and the
// line-break and tab characters escaped, so that no text can end the string early.
std::string applescript_string(std::string_view text);

// The arguments of the desktop's `open` for a file or folder after `flags`: a path that begins
// with "-" comes after "--", so that it is never read as an option.
std::vector<std::string> open_args(std::vector<std::string> flags, const std::string& path);

// `open -t PATH`: the system's default text editor.
struct DefaultEditor {
  std::vector<std::string> open_args;
};
// `osascript -e SCRIPT`: a Terminal window runs the editor.
struct TerminalEditor {
  std::vector<std::string> osascript_args;
};
// The editor's own program (looked up in PATH when it has no "/"); when it cannot be started the
// default text editor opens the file instead.
struct DirectEditor {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> fallback_open_args;
};
using EditorLaunch = std::variant<DefaultEditor, TerminalEditor, DirectEditor>;

EditorLaunch editor_launch(std::string_view editor_text, const std::string& path);

}  // namespace ui
