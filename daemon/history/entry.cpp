#include "daemon/history/entry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/text/utf8.h"
#include "core/sys/append.h"
#include "core/sys/errno_text.h"
#include "core/sys/file.h"
#include "daemon/history/store.h"

namespace history {

namespace fs = std::filesystem;

namespace {

// Builds an Entry straight from the parser's events, which also lets a repeated key be refused
// (a document reader would silently keep the last one).
class EntryReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  Entry entry;

  bool complete() const { return seen_ == all_fields; }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool) override { return scalar(nullptr); }
  bool number_integer(number_integer_t) override { return scalar(nullptr); }
  bool number_unsigned(number_unsigned_t n) override {
    int f = take_field();
    if (f == ignored) return true;
    if (f != id_field) return false;
    entry.id = n;
    return mark(f);
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool string(string_t& s) override {
    int f = take_field();
    if (f == ignored) return true;
    if (f == id_field || f == bad) return false;
    *text_field(f) = std::move(s);
    return mark(f);
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ != 1) return true;
    static constexpr const char* names[] = {"id", "at", "file", "source", "summary", "before_hash", "after_hash"};
    pending_ = ignored;
    for (int i = 0; i < field_count; ++i) {
      if (k == names[i]) {
        if (seen_ & (1u << i)) return false;
        pending_ = i;
      }
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  static constexpr int field_count = 7;
  static constexpr unsigned all_fields = (1u << field_count) - 1;
  static constexpr int id_field = 0;
  static constexpr int ignored = -1;  // a value inside an unknown key
  static constexpr int bad = -2;      // a value where none may stand

  // Which field the value now being read fills.
  int take_field() {
    if (depth_ == 0) return bad;
    if (depth_ > 1) return ignored;
    if (top_is_array_) return array_index_ < field_count ? array_index_++ : bad;
    int f = pending_;
    pending_ = ignored;
    return f;
  }

  bool scalar(std::nullptr_t) { return take_field() == ignored; }

  bool mark(int f) {
    seen_ |= 1u << f;
    return true;
  }

  std::string* text_field(int f) {
    switch (f) {
      case 1: return &entry.at;
      case 2: return &entry.file;
      case 3: return &entry.source;
      case 4: return &entry.summary;
      case 5: return &entry.before_hash;
      default: return &entry.after_hash;
    }
  }

  bool open(bool array) {
    if (depth_ == 0) {
      top_is_array_ = array;
    } else if (take_field() != ignored) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool top_is_array_ = false;
  int array_index_ = 0;
  int pending_ = ignored;
  unsigned seen_ = 0;
};

// The lines this program writes all have one shape: read them without the general parser, which
// keeps a log of thousands of entries quick to read. Anything else (escapes, other key orders, white
// space, arrays, text that is not UTF-8) is left to the general parser: none means "ask it".
std::optional<Entry> read_own_line(std::string_view line) {
  auto literal = [&](std::string_view text) {
    if (line.substr(0, text.size()) != text) return false;
    line.remove_prefix(text.size());
    return true;
  };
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

bool climbs(std::string_view name) {
  while (true) {
    std::size_t slash = name.find('/');
    if (name.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) return false;
    name.remove_prefix(slash + 1);
  }
}

bool hash_or_empty(std::string_view text) { return text.empty() || is_hash(text); }

// One line of `text` from `pos`: without its "\n" and a "\r" before it. False at the end.
bool next_line(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  std::size_t nl = text.find('\n', pos);
  std::size_t end = nl == std::string_view::npos ? text.size() : nl;
  line = text.substr(pos, end - pos);
  if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = nl == std::string_view::npos ? text.size() : nl + 1;
  return true;
}

// The id of the last readable line of the open log (0 when none), and whether the log ends
// with a line feed. Only the tail is read, widening until a readable line turns up.
struct LogTail {
  std::uint64_t last_id = 0;
  bool ends_with_lf = true;
};

qm::Result<LogTail> read_tail(const sys::AppendFile& log) {
  auto size = static_cast<std::uint64_t>(log.metadata().st_size);
  LogTail out;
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
      text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    std::string_view line;
    while (next_line(text, pos, line)) lines.push_back(line);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (std::optional<Entry> e = parse_line(*it)) {
        out.last_id = e->id;
        return out;
      }
    }
    if (offset == 0) break;
  }
  return out;
}

}  // namespace

std::optional<Entry> parse_line(std::string_view line) {
  std::optional<Entry> own = read_own_line(line);
  if (!own) {
    EntryReader reader;
    bool ok = false;
    try {
      ok = nlohmann::json::sax_parse(line.data(), line.data() + line.size(), &reader);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (!ok || !reader.complete()) return std::nullopt;
    own = std::move(reader.entry);
  }
  Entry& e = *own;
  if (!hash_or_empty(e.before_hash) || !hash_or_empty(e.after_hash) || climbs(e.file)) return std::nullopt;
  return own;
}

std::optional<Entry> parse_entry(std::string_view log, std::size_t& pos) {
  std::string_view line;
  while (next_line(log, pos, line)) {
    if (std::optional<Entry> e = parse_line(line)) return e;
  }
  return std::nullopt;
}

std::vector<Entry> read_entries(const fs::path& root) {
  std::vector<Entry> out;
  auto log = sys::read_file((root / "history.ndjson").string(), kMaxLogBytes);
  if (!log) return out;
  out.reserve(static_cast<std::size_t>(std::count(log->begin(), log->end(), '\n')) + 1);
  std::size_t pos = 0;
  while (std::optional<Entry> e = parse_entry(*log, pos)) out.push_back(std::move(*e));
  return out;
}

std::string local_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&now, &tm);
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
  auto lock = lock_store(root);
  if (!lock) return qm::fail(lock.error());
  return append_locked(*lock, root, std::move(entry), mode);
}

qm::Result<Entry> append_locked(const sys::FileLock&, const fs::path& root, Entry entry, mode_t mode) {
  const std::string path = (root / "history.ndjson").string();
  auto log = sys::AppendFile::open(path, mode & kMaxMode);
  if (!log && log.error().kind == sys::ReadError::Kind::NotRegular) {
    return qm::fail(fmt::format("{}: not a regular file", path));
  }
  if (!log) return qm::fail(sys::read_error_text(log.error()));
  qm::Result<LogTail> tail = read_tail(*log);
  if (!tail) return qm::fail(tail.error());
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
