// The per-user paths every command and the daemon share: the home folder, `~` in path arguments,
// and the file that remembers the configuration folder chosen in the menu.
#pragma once

#include <string>
#include <string_view>

namespace state {

// HOME, else USERPROFILE (set, not empty, valid UTF-8), else "/".
std::string home_dir();

// "~" alone is the home folder; "~/rest" is the home folder joined with rest; anything else
// (including "~user/...") is returned unchanged.
std::string expand_tilde(std::string_view text);

// <home>/Library/Application Support/quillmar/config-dir
std::string config_dir_file_path();

// Joins `rest` under `base` with one slash between them.
std::string join_path(std::string_view base, std::string_view rest);

}  // namespace state
