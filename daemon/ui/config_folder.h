// Adopting a configuration folder chosen in the menu: the folder gets a copy of the running
// configuration unless it already holds a quillmar.yml, and the choice is remembered in the
// per-user `config-dir` file, which the next start resolves the configuration through.
#pragma once

#include <optional>
#include <string>

namespace ui {

// Writes `<folder>/quillmar.yml` from the text of `current_config` (the starter configuration when
// that cannot be read) unless something exists there already, then writes the folder's path into
// `choice_file`. Gives none, or the text the tooltip shows: "cannot write quillmar.yml in that
// folder" (the choice is then not saved) or "cannot save the folder choice".
std::optional<std::string> adopt_folder(const std::string& folder, const std::string& current_config,
                                        const std::string& choice_file);

}  // namespace ui
