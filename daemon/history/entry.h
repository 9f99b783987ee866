// The change log, .history/history.ndjson: one compact JSON object per recorded change, only ever
// appended. Appends from the daemon and any number of command-line processes are serialised by an
// exclusive lock on the log, held while the last id is read and the new line written. Readers take
// no lock: every line that does not read as a sound entry (cut short, hand-mangled, or naming a
// snapshot or a file it must not) is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/write.h"
#include "core/result.h"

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

// Appends `entry` under the log's lock with the next id and the current time; gives the entry as
// written, or the I/O error.
qm::Result<Entry> append_entry(const std::filesystem::path& root, Entry entry);

// Every readable entry in file order; none when the log is missing or unreadable.
std::vector<Entry> read_entries(const std::filesystem::path& root);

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
