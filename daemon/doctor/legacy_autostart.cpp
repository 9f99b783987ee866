/*
 * Collects the candidate files, then unloads and deletes them one by one. legacy_agent_path walks
 * the folder and filters it through is_legacy_agent_name; remove_legacy_autostart gathers and
 * sorts its results before it touches a file. The home folder and the unloading function are
 * parameters, and the overload without them supplies the real ones.
 */
#include "daemon/doctor/legacy_autostart.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/config/home.h"
#include "core/text/utf8.h"
#include "daemon/log/send.h"
#include "daemon/mac/login_item.h"

namespace doctor {

bool is_legacy_agent_name(std::string_view name) {
  constexpr std::string_view ext = ".plist";
  if (!utf8::is_valid(name) || !name.starts_with(BUNDLE_ID) || !name.ends_with(ext)) return false;
  // For "com.halvern.quillmar.old.plist" the rest is ".old.plist". The extra 1 in the length test
  // turns away "..plist", which has nothing between its dots.
  std::string_view rest = name.substr(BUNDLE_ID.size());
  // "com.halvern.quillmar.plist" or "com.halvern.quillmar.<anything>.plist"; never
  // "com.halvern.quillmarx.plist", another product's.
  return rest == ext || (rest.size() > ext.size() + 1 && rest[0] == '.');
}

std::optional<std::filesystem::path> legacy_agent_path(std::filesystem::directory_iterator& entries) {
  std::error_code ec;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    if (ec) return std::nullopt;
    std::filesystem::path path = entries->path();
    if (is_legacy_agent_name(path.filename().string())) {
      // Steps past the match before returning it, so that the caller's next call goes on from the
      // following entry. If that step fails the match still counts, and the next call finds the
      // end.
      entries.increment(ec);
      if (ec) entries = std::filesystem::directory_iterator();
      return path;
    }
  }
  return std::nullopt;
}

std::size_t remove_legacy_autostart(const std::string& home, const std::function<void(const std::string&)>& bootout) {
  const std::filesystem::path base(home);
  std::vector<std::filesystem::path> candidates{base / ".config/autostart/quillmar.desktop"};
  std::error_code ec;
  std::filesystem::directory_iterator entries(base / "Library/LaunchAgents", ec);
  if (!ec) {
    // All paths are collected before the first is deleted, so the folder does not change while it
    // is being walked.
    std::vector<std::filesystem::path> agents;
    while (auto path = legacy_agent_path(entries)) agents.push_back(std::move(*path));
    std::sort(agents.begin(), agents.end());
    candidates.insert(candidates.end(), agents.begin(), agents.end());
  }
  std::size_t removed = 0;
  for (const auto& path : candidates) {
    // symlink_status looks at the link itself, so a link whose target is gone is still removed.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
    // Unloading comes before the unlink because bootout is given the path of a file that must
    // still be there.
    if (path.extension() == ".plist") bootout(path.string());
    if (::unlink(path.c_str()) != 0) continue;
    log_::send(log_::Detail{"autostart_legacy_removed", ""});
    ++removed;
  }
  return removed;
}

std::size_t remove_legacy_autostart() {
  return remove_legacy_autostart(config::home_dir().value_or("/"), mac::doctor::bootout_launch_agent);
}

}  // namespace doctor
