/*
 * Reads and writes the change log as one JSON line per entry. Appending works under the store's
 * lock: it opens the log, looks back from the end for the last readable id, fills in id and time,
 * and writes the line. Reading tries a fast parser for the shape that entry_line produces, then
 * the general JSON parser, and both results pass the same checks on hashes and file name. The
 * search for the last id uses the same parse_line, so writers and readers agree on which lines
 * count.
 */
#include "daemon/history/entry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <system_error>

#include "core/json/read.h"
#include "core/sys/append.h"
#include "core/sys/errno_text.h"
#include "core/sys/file.h"
#include "core/text/lines.h"
#include "core/text/utf8.h"
#include "daemon/history/store.h"

namespace history {

namespace fs = std::filesystem;

namespace {

// An entry from a parsed line: an object with the seven fields (others ignored, a repeated one
// refused) or an array of exactly the seven values in order; `id` an unsigned integer, the rest
// strings.
std::optional<Entry> entry_from_json(const json::Node& doc) {
  // The order matters twice: an array is matched to these names by position, and the string fields
  // after "id" line up with texts, shifted by one.
  static constexpr const char* names[] = {"id", "at", "file", "source", "summary", "before_hash", "after_hash"};
  constexpr std::size_t field_count = std::size(names);
  const json::Node* values[field_count] = {};
  if (const auto* items = std::get_if<json::Node::Array>(&doc.v)) {
    if (items->size() != field_count) return std::nullopt;
    for (std::size_t i = 0; i < field_count; ++i) values[i] = &(*items)[i];
  } else if (const auto* members = std::get_if<json::Node::Object>(&doc.v)) {
    for (const json::Member& member : *members) {
      for (std::size_t i = 0; i < field_count; ++i) {
        if (member.key != names[i]) continue;
        if (values[i] != nullptr) return std::nullopt;
        values[i] = &member.value;
      }
    }
  } else {
    return std::nullopt;
  }
  Entry entry;
  std::string* texts[] = {&entry.at, &entry.file, &entry.source, &entry.summary, &entry.before_hash, &entry.after_hash};
  // A null slot means the object lacked that key; a missing or wrongly typed field refuses the
  // whole entry.
  const auto* id = values[0] == nullptr ? nullptr : std::get_if<std::uint64_t>(&values[0]->v);
  if (id == nullptr) return std::nullopt;
  entry.id = *id;
  for (std::size_t i = 1; i < field_count; ++i) {
    const auto* text = values[i] == nullptr ? nullptr : std::get_if<std::string>(&values[i]->v);
    if (text == nullptr) return std::nullopt;
    *texts[i - 1] = *text;
  }
  return entry;
}

// The lines this program writes all have one shape: read them without the general parser, which
// keeps a log of thousands of entries quick to read. Anything else (escapes, other key orders, white
// space, arrays, text that is not UTF-8) is left to the general parser: none means "ask it".
std::optional<Entry> read_own_line(std::string_view line) {
  // Consumes the given text only on a match; the first failure ends the fast path, so a
  // half-consumed line is never parsed further.
  auto literal = [&](std::string_view text) {
    if (line.substr(0, text.size()) != text) return false;
    line.remove_prefix(text.size());
    return true;
  };
  // Takes everything up to the closing quote and the quote itself, which is why the literals after
  // a value start with a comma or the brace. A backslash or control byte ends the attempt, because
  // the raw bytes could not be taken as the value.
  auto text = [&](std::string& out) {
    std::size_t i = 0;
    bool ascii = true;
    for (; i < line.size() && line[i] != '"'; ++i) {
      auto c = static_cast<unsigned char>(line[i]);
      if (c == '\\' || c < 0x20) return false;
      ascii = ascii && c < 0x80;
    }
    if (i == line.size() || (!ascii && !utf8::is_valid(line.substr(0, i)))) return false;
    out.assign(line.substr(0, i));
    line.remove_prefix(i + 1);
    return true;
  };
  Entry e;
  if (!literal("{\"id\":")) return std::nullopt;
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so the sum below
  // cannot overflow; longer numbers and leading zeros go to the general parser.
  if (digits == 0 || digits > 19 || (digits > 1 && line[0] == '0')) return std::nullopt;
  for (std::size_t i = 0; i < digits; ++i) e.id = e.id * 10 + static_cast<std::uint64_t>(line[i] - '0');
  line.remove_prefix(digits);
  if (!(literal(",\"at\":\"") && text(e.at) && literal(",\"file\":\"") && text(e.file) &&
        literal(",\"source\":\"") && text(e.source) && literal(",\"summary\":\"") && text(e.summary) &&
        literal(",\"before_hash\":\"") && text(e.before_hash) && literal(",\"after_hash\":\"") &&
        text(e.after_hash) && literal("}"))) {
    return std::nullopt;
  }
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return std::nullopt;
  }
  return e;
}

// Looks at whole path components: "a/../b" climbs, "a..b" does not.
bool climbs(std::string_view name) {
  while (true) {
    std::size_t slash = name.find('/');
    if (name.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) return false;
    name.remove_prefix(slash + 1);
  }
}

bool hash_or_empty(std::string_view text) { return text.empty() || is_hash(text); }

// The id of the last readable line of the open log (0 when none), and whether the log ends
// with a line feed. Only the tail is read, widening until a readable line turns up.
struct LogTail {
  std::uint64_t last_id = 0;
  bool ends_with_lf = true;
};

qm::Result<LogTail> read_tail(const sys::AppendFile& log) {
  auto size = static_cast<std::uint64_t>(log.metadata().st_size);
  LogTail out;
  // Reads the last 64 KiB, then 256 KiB, then 1 MiB and so on, each time from the new start to the
  // end, until a line parses or the whole log has been covered.
  for (std::uint64_t chunk = 64 * 1024; size > 0; chunk *= 4) {
    std::uint64_t offset = size > chunk ? size - chunk : 0;
    qm::Result<std::string, int> tail = log.read_at(offset, static_cast<std::size_t>(size - offset));
    if (!tail) return qm::fail(sys::errno_text(tail.error()));
    std::string_view text = *tail;
    if (text.empty()) break;
    out.ends_with_lf = text.back() == '\n';
    // The first line of a tail that starts mid-file may be partial.
    if (offset > 0) {
      std::size_t nl = text.find('\n');
      // With no line feed in the chunk nothing usable is left, and the next, larger chunk is
      // tried.
      text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    std::vector<std::string_view> tail_lines;
    std::size_t pos = 0;
    std::string_view line;
    while (lines::next(text, pos, line)) tail_lines.push_back(line);
    for (auto it = tail_lines.rbegin(); it != tail_lines.rend(); ++it) {
      if (std::optional<Entry> e = parse_line(*it)) {
        out.last_id = e->id;
        return out;
      }
    }
    // The whole log was read and no line parsed: last_id stays 0, so the next entry gets id 1.
    if (offset == 0) break;
  }
  return out;
}

}  // namespace

std::optional<Entry> parse_line(std::string_view line) {
  std::optional<Entry> own = read_own_line(line);
  if (!own) {
    auto doc = json::read(line);
    if (!doc) return std::nullopt;
    own = entry_from_json(*doc);
    if (!own) return std::nullopt;
  }
  Entry& e = *own;
  // Hashes become file names under objects/ when snapshots are thinned, so text of any other form
  // must not get through, whichever parser read it.
  if (!hash_or_empty(e.before_hash) || !hash_or_empty(e.after_hash) || climbs(e.file)) return std::nullopt;
  return own;
}

std::optional<Entry> parse_entry(std::string_view log, std::size_t& pos) {
  std::string_view line;
  while (lines::next(log, pos, line)) {
    if (std::optional<Entry> e = parse_line(line)) return e;
  }
  return std::nullopt;
}

qm::Result<std::vector<Entry>> read_entries(const fs::path& root) {
  std::vector<Entry> out;
  const std::string path = (root / "history.ndjson").string();
  auto log = sys::read_file(path, kMaxLogBytes);
  if (!log) {
    const sys::ReadError& error = log.error();
    // A missing log, or a path whose parent is not a folder, counts as no history yet; other
    // errors must be reported.
    if (error.kind == sys::ReadError::Kind::System && (error.code == ENOENT || error.code == ENOTDIR)) return out;
    return qm::fail(fmt::format("{}: {}", path, sys::read_error_text(error)));
  }
  // One more than the line feeds covers a last line without one.
  out.reserve(static_cast<std::size_t>(std::count(log->begin(), log->end(), '\n')) + 1);
  std::size_t pos = 0;
  while (std::optional<Entry> e = parse_entry(*log, pos)) out.push_back(std::move(*e));
  return out;
}

std::string local_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&now, &tm);
  // Seconds east of UTC; the sign is split off first so that the divisions work on a positive
  // number: -12600 gives "-03:30".
  long offset = tm.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 3600, offset % 3600 / 60);
}

std::string entry_line(const Entry& e) {
  std::string out;
  out.reserve(200 + e.file.size() + e.summary.size());
  out += "{\"id\":";
  out += std::to_string(e.id);
  const std::pair<const char*, const std::string*> texts[] = {
      {",\"at\":", &e.at},           {",\"file\":", &e.file},
      {",\"source\":", &e.source},   {",\"summary\":", &e.summary},
      {",\"before_hash\":", &e.before_hash}, {",\"after_hash\":", &e.after_hash},
  };
  for (const auto& [key, value] : texts) {
    out += key;
    json::append_string(out, *value);
  }
  out += '}';
  return out;
}

qm::Result<sys::FileLock> lock_store(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return qm::fail(ec.message());
  auto lock = sys::FileLock::acquire((root / "history.ndjson").string());
  if (!lock) return qm::fail(sys::errno_text(lock.error()));
  return std::move(*lock);
}

qm::Result<Entry> append_entry(const fs::path& root, Entry entry, mode_t mode) {
  // Held until the return, so that reading the last id and writing the next happen as one step.
  auto lock = lock_store(root);
  if (!lock) return qm::fail(lock.error());
  return append_locked(*lock, root, std::move(entry), mode);
}

// The lock parameter is never read; it makes the caller show that it holds one.
qm::Result<Entry> append_locked(const sys::FileLock&, const fs::path& root, Entry entry, mode_t mode) {
  const std::string path = (root / "history.ndjson").string();
  // The mask keeps wider permission bits out of the log: 0664 becomes 0644.
  auto log = sys::AppendFile::open(path, mode & kMaxMode);
  if (!log && log.error().kind == sys::ReadError::Kind::NotRegular) {
    return qm::fail(fmt::format("{}: not a regular file", path));
  }
  if (!log) return qm::fail(sys::read_error_text(log.error()));
  qm::Result<LogTail> tail = read_tail(*log);
  if (!tail) return qm::fail(tail.error());
  // An id already in the passed entry is overwritten; after a last readable line with id 41 this
  // one gets 42, even if unreadable lines follow that line.
  entry.id = tail->last_id + 1;
  entry.at = local_time_now();
  // Text that is not UTF-8 would make the whole line unreadable later.
  for (std::string* text : {&entry.file, &entry.source, &entry.summary}) {
    if (!utf8::is_valid(*text)) *text = utf8::lossy(*text);
  }
  std::string line;
  // A line cut short by a crash must not swallow this one.
  if (!tail->ends_with_lf) line += '\n';
  line += entry_line(entry);
  line += '\n';
  if (auto written = log->append(line); !written) return qm::fail(sys::errno_text(written.error()));
  return entry;
}

json::Object entry_to_json(const Entry& e) {
  return json::Object{
      {"id", e.id},
      {"at", e.at},
      {"file", e.file},
      {"source", e.source},
      {"summary", e.summary},
      {"before_hash", e.before_hash},
      {"after_hash", e.after_hash},
  };
}

}  // namespace history
