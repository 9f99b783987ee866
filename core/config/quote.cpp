/*
 * Turns a path into one word for the chosen shell, leaving it bare when its bytes need no quoting.
 * escape_path first refuses control characters in the modes that cannot hold them, then quotes by
 * the rules of the mode. The bare-word test is shared: POSIX applies it directly, while PowerShell
 * and cmd apply it with backslashes counted as slashes. The functions keep no state, and a refusal
 * comes back as a failed result.
 */
#include "core/config/quote.h"

#include <algorithm>
#include <fmt/format.h>

namespace config {
namespace {

// Bytes of 0x80 and above match none of the tests, so a path with non-ASCII letters gets quoted.
bool is_safe_byte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("/._-+:,@%").find(c) != std::string_view::npos;
}

// Takes an unsigned char because a UTF-8 byte held in a signed char is negative and would pass the
// `< 0x20` test.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The replacement is made on a copy used for the test alone, so `C:\tmp\a.txt` passes and is typed
// with its own backslashes.
bool is_safe_with_slashes(std::string_view path) {
  std::string copy(path);
  std::replace(copy.begin(), copy.end(), '\\', '/');
  return is_shell_safe(copy);
}

// The path with its control characters made visible, for the refusal message.
std::string visible(std::string_view path) {
  std::string out;
  for (unsigned char c : path) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (is_control(c)) out += fmt::format("\\x{:02x}", c);
    else out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

bool is_shell_safe(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_safe_byte);
}

std::string posix_quote(std::string_view text) {
  if (is_shell_safe(text)) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    // Closes the quotes, adds an escaped quote and opens them again: `it's` becomes `'it'\''s'`.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

qm::Result<std::string> escape_path(std::string_view path, EscapeMode mode) {
  if ((mode == EscapeMode::None || mode == EscapeMode::Auto || mode == EscapeMode::Cmd) &&
      std::any_of(path.begin(), path.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
    return qm::fail(fmt::format("path holds a control character and is not typed: {}", visible(path)));
  }
  switch (mode) {
    case EscapeMode::Posix: return posix_quote(path);
    case EscapeMode::Powershell: {
      if (is_safe_with_slashes(path)) return std::string(path);
      // PowerShell also ends a single-quoted string at the typographic single quotes
      // U+2018..U+201B, so those are doubled like the ASCII one.
      std::string out = "'";
      for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\'') {
          out += "''";
        } else if (path.substr(i, 2) == "\xe2\x80" && i + 2 < path.size() &&
                   static_cast<unsigned char>(path[i + 2]) >= 0x98 && static_cast<unsigned char>(path[i + 2]) <= 0x9b) {
          // The three UTF-8 bytes are appended twice as a unit. Skipping two here and one in the
          // loop header moves past the whole character.
          std::string_view quote = path.substr(i, 3);
          out.append(quote);
          out.append(quote);
          i += 2;
        } else {
          out += path[i];
        }
      }
      out += '\'';
      return out;
    }
    case EscapeMode::Cmd: {
      if (is_safe_with_slashes(path)) return std::string(path);
      std::string out = "\"";
      for (char c : path) {
        if (c == '"') out += "\"\"";
        else out += c;
      }
      out += '"';
      return out;
    }
    case EscapeMode::Auto:
    case EscapeMode::None: break;
  }
  return std::string(path);
}

}  // namespace config
