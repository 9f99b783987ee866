// Adopting a configuration folder chosen in the menu: the whole configuration moves there (the
// main file, the includes, imports and packs inside its folder, `env` and `secrets.qmv`) unless the
// folder already holds a quillmar.yml, and the choice is remembered in the per-user `config-dir`
// file, which the next start resolves the configuration through.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

// Copies the configuration at `current_config` into `folder`, each file created there only where
// nothing stands (one with the same bytes counts as copied), the main file last; `running_files`
// (the files the running configuration read) stand in when the file on disk does not load now. When
// `current_config` cannot be read the folder gets the starter configuration. A folder that already
// holds a quillmar.yml is adopted as it is. Then the folder's path is written into `choice_file`.
// Gives none, or the text the user is shown, nothing having been saved: "config folder not
// changed: {} would be left behind ({})" when a file cannot come along (it lies outside the
// configuration's folder, cannot be read, or the chosen folder holds a different one), "cannot
// write {} in that folder" (the copies made are removed again) or "cannot save the folder choice".
std::optional<std::string> adopt_folder(const std::string& folder, const std::string& current_config,
                                        const std::vector<std::string>& running_files, const std::string& choice_file);

}  // namespace ui
