#include "daemon/config/packs.h"

#include <algorithm>
#include <sys/stat.h>

#include "core/config/file_text.h"
#include "core/sys/file.h"
#include "core/sys/lock.h"
#include "core/sys/replace.h"
#include "core/text/utf8.h"
#include "daemon/config/starter_config.h"

namespace state {
namespace {

bool has_line_break(std::string_view name) { return name.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::optional<std::string> pack_entry(std::filesystem::directory_iterator& entries) {
  const std::filesystem::directory_iterator end;
  while (entries != end) {
    std::string name = utf8::lossy(entries->path().filename().string());
    // Only a file the loader can read is a pack (a link counts by what it leads to): a folder
    // named like one would make the configuration fail to load once switched on.
    std::error_code error;
    bool regular = entries->is_regular_file(error) && !error;
    entries.increment(error);
    if (error) entries = end;  // an entry that cannot be read ends the listing
    if (!regular || has_line_break(name)) continue;
    if (name.ends_with(".yml") || name.ends_with(".yaml")) return "packs/" + name;
  }
  return std::nullopt;
}

std::vector<PackEntry> list_packs(const std::string& config_path) {
  auto text = sys::read_file(config_path, config::kMaxFileBytes);
  std::vector<PackEntry> packs = save::read_include_list(text ? *text : std::string());
  std::erase_if(packs, [](const PackEntry& p) { return has_line_break(p.name); });
  std::filesystem::path parent = std::filesystem::path(config_path).parent_path();
  if (parent.empty()) return packs;
  std::vector<std::string> found;
  std::error_code error;
  std::filesystem::directory_iterator entries(parent / "packs", error);
  if (!error) {
    while (auto name = pack_entry(entries)) found.push_back(std::move(*name));
  }
  std::sort(found.begin(), found.end());
  for (auto& name : found) {
    bool listed = std::any_of(packs.begin(), packs.end(), [&](const PackEntry& p) { return p.name == name; });
    if (!listed) packs.push_back({std::move(name), false});
  }
  return packs;
}

bool write_starter_if_missing(const std::string& path, bool wait) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) return false;
  std::error_code ignored;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  // Under the configuration's lock and only while nothing is there, so a file that a command or
  // the user made in the meantime is never overwritten, and a link (dangling or not) never written
  // through.
  auto lock = wait ? sys::FileLock::acquire(path) : sys::FileLock::try_acquire(path);
  if (!lock) return false;
  if (::lstat(path.c_str(), &st) == 0) return false;
  sys::ReplaceOptions options;
  options.follow_links = false;
  return sys::replace_file(path, main_::STARTER_CONFIG, options).ok();
}

}  // namespace state
