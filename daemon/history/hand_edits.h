// Finding changes made to the configuration files outside the program (an editor, a script) and
// recording each as a "hand-edit" entry, or a first baseline for a file the history has not seen.
// Every writer of a configuration file calls this before it writes, so that a hand edit and the
// program's change become separate entries.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "daemon/history/store.h"

namespace history {

// The files a configuration reads, main file first, then the vault path beside it; the daemon core
// supplies this (state::tracked_files).
using TrackedFiles = std::function<std::vector<std::filesystem::path>(const std::filesystem::path& config_path)>;

// Never fails: an unreadable file is skipped, a failed recording dropped.
void check_hand_edits(const History& history, const std::filesystem::path& config_path,
                      const TrackedFiles& tracked_files);

}  // namespace history
