// The configuration written wherever the program creates a configuration file: the daemon's first
// start, the menu's folder choice, the save-chord flow and the Doctor's fix. It loads as it is.
#pragma once

#include <string_view>

namespace main_ {

inline constexpr std::string_view STARTER_CONFIG =
    "version: 1\n"
    "super: auto               # cmd+alt on macOS, ctrl+alt on Windows/Linux\n"
    "inject: auto              # auto | type | paste\n"
    "feedback: on              # on | minimal | off\n"
    "save_key: \"=\"\n"
    "\n"
    "vars:\n"
    "  me: Your Name\n"
    "\n"
    "chords:\n"
    "  - keys: t                 # try it: hold \u2318\u2325, type t, release\n"
    "    text: \"quillmar works \u2713\"\n"
    "  - keys: sig\n"
    "    text: \"${me}\"\n"
    "  - keys: dt\n"
    "    text: \"${date:%Y-%m-%d}\"\n"
    "  - keys: p\n"
    "    action: clipboard_path\n";

}  // namespace main_
