// Loading a configuration file, or a YAML text in memory, into a built Config, with the failure
// as the text the user sees. Every command and the daemon load through these two functions.
#pragma once

#include <memory>
#include <string>

#include "core/config/config.h"
#include "core/result.h"

namespace state {

using ConfigPtr = std::shared_ptr<const config::Config>;

// Loading (the file, its includes and imports), then the build, with `path` in messages.
qm::Result<ConfigPtr> load_config_file(const std::string& path);

// The same load, as a value the daemon can still attach its secret source to before publishing.
qm::Result<config::Config> load_config_for_publish(const std::string& path);

// `text` as if it were a file named quillmar.yml.
qm::Result<ConfigPtr> parse_config_text(const std::string& text);

// A command keeps the newest configuration it built until the process ends, so that leaving main
// tears none down. The daemon holds the one it runs on in its State and ends with _exit: after
// this call a load keeps nothing, and a configuration read for a look (the watcher's tracked
// files, the Doctor's facts) is gone when its caller lets go of it, not kept as a second copy.
void keep_no_loaded_config();

}  // namespace state
