// The change log, .history/history.ndjson: one compact JSON object per recorded change, only ever
// appended. Appends from the daemon and any number of command-line processes are serialised by the
// store's lock (history.ndjson.lock), held while the last id is read and the new line written, and
// by record_change for the whole recording. Readers take no lock: every line that does not read as a sound entry (cut short, hand-mangled, or naming a
// snapshot or a file it must not) is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "core/json/write.h"
#include "core/result.h"
#include "core/sys/lock.h"

namespace history {

// One recorded change. Field order is the key order of the stored line.
struct Entry {
  std::uint64_t id = 0;     // set by append_entry
  std::string at;           // local RFC 3339 time with a numeric offset; set by append_entry
  std::string file;         // relative_name of the changed file
  std::string source;       // "cli", "import", "restore", "hand-edit", "save-chord", "app", ...
  std::string summary;
  std::string before_hash;  // empty when there was no before version
  std::string after_hash;   // empty for the value-free vault entries

  bool operator==(const Entry&) const = default;
};

// The log and snapshots never get wider permission bits than this.
inline constexpr mode_t kMaxMode = 0644;

// The cap on reading the log, which is never shortened.
inline constexpr std::size_t kMaxLogBytes = std::size_t{1} << 30;

// Takes the store's exclusive lock, creating the store's folder; the I/O error on failure.
qm::Result<sys::FileLock> lock_store(const std::filesystem::path& root);

// Appends `entry` under the store's lock with the next id and the current time; gives the entry as
// written, or the I/O error. `mode` is that of the file the entry records: the log is created with
// it and narrowed to it (never wider than kMaxMode).
qm::Result<Entry> append_entry(const std::filesystem::path& root, Entry entry, mode_t mode = kMaxMode);

// The same, for a caller that already holds the store's lock.
qm::Result<Entry> append_locked(const sys::FileLock& held, const std::filesystem::path& root, Entry entry,
                                mode_t mode);

// Every readable entry in file order; none when there is no log yet. A log that exists but cannot
// be read (over the cap, not a regular file, no permission) fails with "{log path}: {reason}":
// it is never taken for an empty history.
qm::Result<std::vector<Entry>> read_entries(const std::filesystem::path& root);

// The next readable entry of `log` from byte `pos` on, skipping unreadable lines; `pos` moves past
// the line read. None at the end.
std::optional<Entry> parse_entry(std::string_view log, std::size_t& pos);

// One line (without its "\n") as an entry: an object with the seven keys or an array of the seven
// values, hashes empty or 64 lower-case hex digits, a file name that never climbs with "..".
std::optional<Entry> parse_line(std::string_view line);

// The stored form of an entry: compact JSON in field order, without the line feed.
std::string entry_line(const Entry& entry);

// The entry as command output shows it (keys print sorted).
json::Object entry_to_json(const Entry& entry);

// The current local time as "YYYY-MM-DDTHH:MM:SS+HH:MM" (never "Z").
std::string local_time_now();

}  // namespace history
