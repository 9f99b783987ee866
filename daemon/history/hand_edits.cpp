#include "daemon/history/hand_edits.h"

#include <fmt/format.h>

#include <unordered_map>

#include "core/text/utf8.h"
#include "daemon/history/diff.h"
#include "daemon/history/entry.h"
#include "core/sys/file.h"
#include "daemon/history/record.h"

namespace history {

namespace fs = std::filesystem;

void check_hand_edits(const History& history, const fs::path& config_path, const TrackedFiles& tracked_files) {
  // One reading of the log serves every file, also after entries are appended below.
  // A log that cannot be read says nothing of what was recorded: comparing against it would
  // record every file afresh.
  const auto read = read_entries(history.root);
  if (!read) return;
  const std::vector<Entry>& log = *read;
  std::unordered_map<std::string, const Entry*> newest;
  for (const Entry& e : log) newest[e.file] = &e;

  for (const fs::path& path : tracked_files(config_path)) {
    if (is_vault_path(path)) continue;
    // A missing file is never recorded as deleted.
    auto text = sys::read_file(path.string(), kMaxSnapshotBytes);
    if (!text || !utf8::is_valid(*text)) continue;
    const std::string name = relative_name(history.base, path);
    const std::string hash = sha256_hex(*text);

    std::optional<std::string> before;
    std::string summary;
    auto found = newest.find(name);
    if (found == newest.end()) {
      summary = "baseline (first snapshot)";
    } else if (found->second->after_hash == hash) {
      continue;
    } else {
      qm::Result<std::optional<std::string>> old = read_snapshot(history.root, found->second->after_hash);
      if (old && *old) {
        std::size_t added = 0;
        std::size_t removed = 0;
        for (const std::string& line : line_diff(**old, *text)) {
          if (line[0] == '+') ++added;
          if (line[0] == '-') ++removed;
        }
        summary = fmt::format("hand edit ({})", fmt::format("+{} -{} lines", added, removed));
        before = std::move(**old);
      } else {
        summary = "hand edit";
      }
    }
    (void)record_change(history, path, before, *text, "hand-edit", summary);
  }
}

}  // namespace history
