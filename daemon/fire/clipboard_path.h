// The built-in `action: clipboard_path`: the files on the clipboard, or its image saved as a PNG
// file, typed as quoted paths so that a terminal or a form takes them as they are.
#pragma once

#include <map>
#include <string>

#include "core/config/config.h"
#include "core/result.h"
#include "daemon/keys/app_class.h"
#include "daemon/fire/fire.h"

namespace worker {

qm::Result<mac::worker::Performed> perform_clipboard_path(const std::map<std::string, std::string>& env,
                                                          const config::Config& config, keys::AppClass app_class);

// The first free path for `name` in `folder`: the name itself, else "{stem}-{n}{.ext}" for n = 1, 2, …
std::string free_image_path(const std::string& folder, const std::string& name);

}  // namespace worker
