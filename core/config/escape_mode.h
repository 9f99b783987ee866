// How a file path is quoted before it is typed into the front application (the `escape` setting
// of `clipboard_path:`). The first value is the default.
#pragma once

namespace config {

enum class EscapeMode {
  Auto,  // resolved by the caller: posix for a terminal, none elsewhere
  Posix,
  Powershell,
  Cmd,
  None,
};

}  // namespace config
