// Start-up files that older versions left behind: an XDG autostart desktop file and launch agents
// named after the product's bundle identifier. Only names of the identifier followed by its
// separator (or exactly the identifier) match, so another product whose identifier merely begins
// with the same letters keeps its files.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace doctor {

inline constexpr std::string_view BUNDLE_ID = "com.halvern.quillmar";

// Whether a launch agent's file name is one of ours: the bundle identifier, then either ".plist"
// or "." and more, ending in ".plist".
bool is_legacy_agent_name(std::string_view name);

// One step over a launch-agents folder: the next entry that is one of ours, or none at the end.
std::optional<std::filesystem::path> legacy_agent_path(std::filesystem::directory_iterator& entries);

// Removes the older files under `home`, in order: the desktop file, then the launch agents
// sorted by path, each agent first unloaded with `bootout` (given its path). Each removal is sent
// to the event log as autostart_legacy_removed; failures are skipped. Gives the count removed.
std::size_t remove_legacy_autostart(const std::string& home, const std::function<void(const std::string&)>& bootout);

// The same under the user's home folder, each agent unloaded from the user's session.
std::size_t remove_legacy_autostart();

}  // namespace doctor
