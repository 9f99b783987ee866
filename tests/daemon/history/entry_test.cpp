/*
 * Checks the history log at three levels: the text of one line, a whole log file, and several
 * processes appending at once. Hand-built JSON lines go into the parser, while the writer's output
 * is compared byte for byte, so reader and writer are not just tested against each other. The
 * append tests prepare a log in a temporary folder, let append_entry choose the id and time, and
 * then read the log back. The log file is the one state these calls share, so the next id depends
 * on what is already in it.
 */
#include "daemon/history/entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ctime>
#include <regex>
#include <set>

#include "tests/daemon/history/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using history::Entry;
using history_test::TempDir;

const std::string H1 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string H2 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The arguments are pasted in without escaping, so id can be any JSON fragment: 7.5 gives a
// fractional id and "7" in quotes gives a text id. The keys stand in the order entry_line writes
// them. The result starts with the brace, which is why callers can use substr(1) to put another
// key in front.
std::string object_line(const std::string& id, const std::string& file, const std::string& before,
                        const std::string& after) {
  return "{\"id\":" + id + ",\"at\":\"2026-03-01T10:00:00+01:00\",\"file\":\"" + file +
         "\",\"source\":\"cli\",\"summary\":\"add ab\",\"before_hash\":\"" + before + "\",\"after_hash\":\"" +
         after + "\"}";
}

TEST(HistoryEntry, ReadsSoundLinesAndSkipsTheRest) {
  // The two hashes differ, so a parser that swapped before and after would fail here.
  const Entry expected{7, "2026-03-01T10:00:00+01:00", "packs/work.yml", "cli", "add ab", H2, H1};
  struct Case {
    const char* name;
    std::string line;
    bool readable;
  };
  // The array form takes its seven values in the order of Entry's fields, so with six or eight
  // values the line is refused rather than padded or trimmed. A repeated key also makes the line
  // unreadable; neither id 1 nor id 7 is picked. A hash has to be empty or 64 lower-case hex
  // digits, because it later serves as a file name under the objects folder.
  const Case cases[] = {
      {"object", object_line("7", "packs/work.yml", H2, H1), true},
      {"surrounding white space", " \t" + object_line("7", "packs/work.yml", H2, H1) + "  ", true},
      {"extra key", "{\"extra\":{\"deep\":[1,{\"id\":\"x\"}]}," + object_line("7", "packs/work.yml", H2, H1).substr(1),
       true},
      {"keys in any order",
       "{\"after_hash\":\"" + H1 + "\",\"before_hash\":\"" + H2 +
           "\",\"summary\":\"add ab\",\"source\":\"cli\",\"file\":\"packs/work.yml\","
           "\"at\":\"2026-03-01T10:00:00+01:00\",\"id\":7}",
       true},
      {"array of seven values",
       "[7,\"2026-03-01T10:00:00+01:00\",\"packs/work.yml\",\"cli\",\"add ab\",\"" + H2 + "\",\"" + H1 + "\"]", true},
      {"array of six values", "[7,\"2026-03-01T10:00:00+01:00\",\"packs/work.yml\",\"cli\",\"add ab\",\"" + H2 + "\"]",
       false},
      {"array of eight values",
       "[7,\"2026-03-01T10:00:00+01:00\",\"packs/work.yml\",\"cli\",\"add ab\",\"" + H2 + "\",\"" + H1 + "\",1]",
       false},
      {"summary missing",
       "{\"id\":7,\"at\":\"x\",\"file\":\"a.yml\",\"source\":\"cli\",\"before_hash\":\"\",\"after_hash\":\"\"}", false},
      {"id as text", object_line("\"7\"", "packs/work.yml", H2, H1), false},
      {"negative id", object_line("-7", "packs/work.yml", H2, H1), false},
      {"fractional id", object_line("7.5", "packs/work.yml", H2, H1), false},
      {"id with exponent", object_line("7e0", "packs/work.yml", H2, H1), false},
      {"text after the object", object_line("7", "packs/work.yml", H2, H1) + " {}", false},
      {"key twice", "{\"id\":1," + object_line("7", "packs/work.yml", H2, H1).substr(1), false},
      {"null summary", "{\"id\":7,\"at\":\"x\",\"file\":\"a.yml\",\"source\":\"cli\",\"summary\":null,"
                       "\"before_hash\":\"\",\"after_hash\":\"\"}", false},
      {"cut short", object_line("7", "packs/work.yml", H2, H1).substr(0, 60), false},
      {"empty line", "", false},
      {"not JSON", "hello", false},
      {"a string", "\"text\"", false},
      {"upper-case hash", object_line("7", "packs/work.yml", H2, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"), false},
      {"short hash", object_line("7", "packs/work.yml", H2, H1.substr(1)), false},
      {"hash naming a path", object_line("7", "packs/work.yml", H2, "../../../etc/passwd"), false},
      {"file climbing out", object_line("7", "../outside.yml", H2, H1), false},
      {"file climbing inside", object_line("7", "packs/../../outside.yml", H2, H1), false},
      {"file that is only ..", object_line("7", "..", H2, H1), false},
      {"summary not UTF-8", "{\"id\":7,\"at\":\"x\",\"file\":\"a.yml\",\"source\":\"cli\",\"summary\":\"caf\xe9\","
                            "\"before_hash\":\"\",\"after_hash\":\"\"}", false},
  };
  for (const Case& c : cases) {
    std::optional<Entry> e = history::parse_line(c.line);
    EXPECT_EQ(e.has_value(), c.readable) << c.name;
    // Without this guard a line refused by mistake would lead to reading an empty optional.
    if (e && c.readable) {
      EXPECT_EQ(*e, expected) << c.name;
    }
  }

  struct IdCase {
    const char* id;
    std::optional<std::uint64_t> read;
  };
  // Ids use the full unsigned 64-bit range. 1234567890123456789 is above 2^53, so it would lose
  // digits if it went through a double. 2^64-1 is still read, while 2^64 makes the line unreadable
  // instead of wrapping to 0. A leading zero or plus sign is not a JSON number.
  const IdCase ids[] = {
      {"0", 0},
      {"1234567890123456789", 1234567890123456789u},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"07", std::nullopt},
      {"+7", std::nullopt},
  };
  for (const IdCase& c : ids) {
    std::optional<Entry> e = history::parse_line(object_line(c.id, "a.yml", "", ""));
    EXPECT_EQ(e ? std::optional<std::uint64_t>(e->id) : std::nullopt, c.read) << c.id;
  }

  struct TextCase {
    const char* json;
    std::optional<std::string> summary;
  };
  const TextCase texts[] = {
      {R"("add \"ab\" \u00e9\n")", "add \"ab\" \xc3\xa9\n"},
      {"\"caf\xc3\xa9 \xe2\x86\x92\"", "caf\xc3\xa9 \xe2\x86\x92"},
      {"\"tab\there\"", std::nullopt},  // a raw control character
      {"\"half \xe2\x86\"", std::nullopt},
  };
  for (const TextCase& c : texts) {
    std::string line = std::string("{\"id\":1,\"at\":\"x\",\"file\":\"a.yml\",\"source\":\"cli\",\"summary\":") +
                       c.json + ",\"before_hash\":\"\",\"after_hash\":\"\"}";
    std::optional<Entry> e = history::parse_line(line);
    EXPECT_EQ(e ? std::optional<std::string>(e->summary) : std::nullopt, c.summary) << c.json;
  }

  // Names outside the folder are whole canonical paths; empty hashes are the vault's value-free entries.
  std::optional<Entry> outside = history::parse_line(object_line("3", "/etc/quillmar/extra.yml", "", ""));
  ASSERT_TRUE(outside.has_value());
  EXPECT_EQ(outside->file, "/etc/quillmar/extra.yml");
  EXPECT_EQ(outside->after_hash, "");
}

// The stored line keeps Entry's field order, while the command form has its keys sorted by name.
// Both must escape the line feed in the summary: written raw, it would split one entry over two
// log lines. The arrow stays as plain UTF-8.
TEST(HistoryEntry, StoredLineAndCommandForm) {
  const Entry e{12, "2026-03-01T10:00:00-04:30", "quillmar.yml", "cli", "add \"ab\"\n\x01 → x", "", H1};
  EXPECT_EQ(history::entry_line(e),
            "{\"id\":12,\"at\":\"2026-03-01T10:00:00-04:30\",\"file\":\"quillmar.yml\",\"source\":\"cli\","
            "\"summary\":\"add \\\"ab\\\"\\n\\u0001 → x\",\"before_hash\":\"\",\"after_hash\":\"" + H1 + "\"}");
  EXPECT_EQ(json::write(history::entry_to_json(e)),
            "{\"after_hash\":\"" + H1 + "\",\"at\":\"2026-03-01T10:00:00-04:30\",\"before_hash\":\"\","
            "\"file\":\"quillmar.yml\",\"id\":12,\"source\":\"cli\",\"summary\":\"add \\\"ab\\\"\\n\\u0001 → x\"}");
  // The round trip shows that an empty before_hash and the control character survive storage
  // unchanged.
  EXPECT_EQ(history::parse_line(history::entry_line(e)), e);
}

TEST(HistoryLog, ReadsEveryLineForm) {
  TempDir dir;
  dir.write(".history/history.ndjson",
            object_line("1", "a.yml", "", H1) + "\r\n" +   // CRLF
                "garbage\n\n" +                              // unreadable, empty
                object_line("2", "b.yml", "", H1) + "\n" +
                object_line("3", "c.yml", "", H1));          // no final line feed
  // The carriage return counts as trailing white space, and unreadable or empty lines are passed
  // over without an error, so three entries remain.
  std::vector<Entry> entries = history::read_entries(dir / ".history").value();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].file, "a.yml");
  EXPECT_EQ(entries[1].file, "b.yml");
  EXPECT_EQ(entries[2].file, "c.yml");

  std::string log = object_line("5", "a.yml", "", H1) + "\nnope\n" + object_line("6", "b.yml", "", H1) + "\n";
  std::size_t pos = 0;
  // The calls share pos, and parse_entry moves it past what it has read. The second call therefore
  // steps over "nope" to reach id 6, and at the end of the log further calls keep returning
  // nothing.
  EXPECT_EQ(history::parse_entry(log, pos)->id, 5u);
  EXPECT_EQ(history::parse_entry(log, pos)->id, 6u);
  EXPECT_FALSE(history::parse_entry(log, pos).has_value());
  EXPECT_FALSE(history::parse_entry(log, pos).has_value());

  // A store that does not exist yet is an empty history, not an error.
  EXPECT_TRUE(history::read_entries(dir / "no-store").value().empty());
}

// The id 0 and the empty time are placeholders that append_entry fills in on the entry it returns.
// No snapshot for H1 is stored in these tests, so appending does not depend on one being there.
Entry change(const char* file) { return Entry{0, "", file, "cli", "add ab", "", H1}; }

TEST(HistoryAppend, IdsFollowTheLastReadableLine) {
  struct Case {
    const char* name;
    std::string log;  // none: no log file
    std::uint64_t id;
    std::string log_after_prefix;  // what stands before the new line
  };
  const std::string l1 = object_line("1", "a.yml", "", H1);
  const std::string l7 = object_line("7", "a.yml", "", H1);
  const std::string l3 = object_line("3", "a.yml", "", H1);
  // Forty characters end in the middle of the object, like a line whose write was interrupted.
  const std::string cut = l3.substr(0, 40);
  // This is 300 KiB without a line feed, so the search for the last readable entry has to go back
  // a long way before it meets id 7.
  const std::string long_garbage(300 * 1024, 'x');
  // The new id is one more than that of the last readable line in file order, so 7 followed by 3
  // gives 4. When the log does not end in a line feed, one is added first; otherwise the new entry
  // would be glued to the broken tail and both would be unreadable.
  const Case cases[] = {
      {"empty log", "", 1, ""},
      {"one entry", l1 + "\n", 2, l1 + "\n"},
      {"last in file order, not the largest", l7 + "\n" + l3 + "\n", 4, l7 + "\n" + l3 + "\n"},
      {"half-written last line", l1 + "\n" + cut, 2, l1 + "\n" + cut + "\n"},
      {"unreadable last line with its line feed", l7 + "\ngarbage\n", 8, l7 + "\ngarbage\n"},
      {"last line without line feed", l7, 8, l7 + "\n"},
      {"nothing readable", "garbage\n", 1, "garbage\n"},
      {"readable line far behind a long broken tail", l7 + "\n" + long_garbage, 8, l7 + "\n" + long_garbage + "\n"},
      {"log not UTF-8 in one line only", l7 + "\ncaf\xe9\n", 8, l7 + "\ncaf\xe9\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.log.empty()) dir.write(".history/history.ndjson", c.log);
    auto r = history::append_entry(dir / ".history", change("b.yml"));
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(r->id, c.id) << c.name;
    // Comparing the whole file shows that old bytes, broken ones included, are left as they were.
    // The new line is built from the returned entry, since its time is not known beforehand.
    EXPECT_EQ(dir.read(".history/history.ndjson"), c.log_after_prefix + history::entry_line(*r) + "\n") << c.name;
    std::vector<Entry> entries = history::read_entries(dir / ".history").value();
    ASSERT_FALSE(entries.empty()) << c.name;
    EXPECT_EQ(entries.back(), *r) << c.name;
  }
}

TEST(HistoryAppend, FirstAppendCreatesTheStore) {
  TempDir dir;
  // The parent cfg does not exist either, so the append has to create the whole path.
  fs::path root = dir / "cfg/.history";
  auto r = history::append_entry(root, change("quillmar.yml"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->id, 1u);
  EXPECT_TRUE(fs::is_regular_file(root / "history.ndjson"));
  auto r2 = history::append_entry(root, change("quillmar.yml"));
  ASSERT_TRUE(r2.ok());
  EXPECT_EQ(r2->id, 2u);
  EXPECT_EQ(history::read_entries(root).value(), (std::vector<Entry>{*r, *r2}));

  // A plain file stands where the store folder should be, so the folder cannot be created and the
  // system's own error text comes back.
  dir.write("blocked", "");
  auto failed = history::append_entry(dir / "blocked", change("quillmar.yml"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Not a directory");
}

// A log that is not a regular file is refused at once: no read or append waits on a FIFO, and
// /dev/zero is never read until memory runs out.
TEST(HistoryAppend, LogThatIsNotARegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  struct Case { std::string name; std::function<void(const std::string&)> make; };
  const Case cases[] = {
      {"fifo", [](const std::string& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
      {"zero", [](const std::string& log) { fs::create_symlink("/dev/zero", log); }},
  };
  for (const Case& c : cases) {
    const fs::path root = dir / (c.name + "/.history");
    // Neither mkfifo nor create_symlink makes parent folders, so the store folder has to exist
    // first.
    fs::create_directories(root);
    const std::string log = root / "history.ndjson";
    c.make(log);
    auto read = history::read_entries(root);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error(), log + ": not a regular file") << c.name;
    auto r = history::append_entry(root, change("quillmar.yml"));
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), log + ": not a regular file") << c.name;
  }
}

TEST(HistoryAppend, LocalTimeWithNumericOffset) {
  struct Case {
    const char* tz;
    const char* offset;
  };
  // POSIX TZ values count hours west of UTC, so their sign is the reverse of the printed offset:
  // XST-5:30 becomes +05:30. The half-hour zone on the negative side checks that the minutes are
  // printed without a sign of their own.
  const Case cases[] = {{"UTC0", "+00:00"}, {"XST-5:30", "+05:30"}, {"EST5", "-05:00"}, {"XNT3:30", "-03:30"}};
  const char* saved = std::getenv("TZ");
  // The text is copied because setenv may invalidate the pointer from getenv. After this, saved
  // serves just as a flag for whether TZ was set.
  const std::string saved_tz = saved ? saved : "";
  const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2})");
  for (const Case& c : cases) {
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    TempDir dir;
    auto r = history::append_entry(dir / ".history", change("a.yml"));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(std::regex_match(r->at, form)) << r->at;
    // Date and time up to the seconds take 19 characters, so the rest is the offset.
    EXPECT_EQ(r->at.substr(19), c.offset) << c.tz;
  }
  // TZ belongs to the whole process, so later tests would otherwise run in the last zone of the
  // table.
  if (saved) {
    ::setenv("TZ", saved_tz.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(HistoryAppend, UnsoundTextIsStoredReadably) {
  TempDir dir;
  Entry e = change("a.yml");
  // The byte e9 alone is not UTF-8, and the parser refuses such lines. Stored raw, the entry would
  // vanish from later reads, so it is replaced by U+FFFD, which is ef bf bd.
  e.summary = "caf\xe9";
  auto r = history::append_entry(dir / ".history", e);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->summary, "caf\xef\xbf\xbd");
  EXPECT_EQ(history::read_entries(dir / ".history").value().size(), 1u);
}

// Writer processes released together each append `per_writer` entries and report the ids they got.
TEST(HistoryAppend, ConcurrentProcessesGetUniqueConsecutiveIds) {
  constexpr int writers = 6;
  constexpr int per_writer = 40;
  TempDir dir;
  const fs::path root = dir / ".history";
  // The go pipe is a starting gate, and the ids pipe carries the assigned ids back to the parent.
  int go[2];
  int ids[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ids), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child has to close its own copy of the write end, or its read of the gate would never
    // see end of file. It leaves through _exit, which runs no destructors, so dir is not torn down
    // while other writers still use it.
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 0) ::_exit(2);  // released when the parent closes its end
      for (int i = 0; i < per_writer; ++i) {
        auto r = history::append_entry(root, change(w % 2 ? "a.yml" : "packs/b.yml"));
        if (!r.ok()) ::_exit(1);
        // A write this short to a pipe is atomic, so ids from different children cannot mix within
        // a line.
        std::string line = std::to_string(r->id) + "\n";
        if (::write(ids[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(ids[1]);
  ::close(go[1]);
  std::string reported;
  char buf[4096];
  // The read returns 0 once the last child has gone, which works because the parent has already
  // closed its own write end. Reading before waitpid also means that no child can hang on a full
  // pipe.
  for (ssize_t n; (n = ::read(ids[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<std::size_t>(n));
  ::close(ids[0]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // A multiset keeps duplicates, so an id given out twice shows up as a difference from 1 to 240.
  std::multiset<std::uint64_t> got;
  for (std::size_t pos = 0, nl; (nl = reported.find('\n', pos)) != std::string::npos; pos = nl + 1) {
    got.insert(std::stoull(reported.substr(pos, nl - pos)));
  }
  std::multiset<std::uint64_t> expected;
  for (std::uint64_t id = 1; id <= writers * per_writer; ++id) expected.insert(id);
  EXPECT_EQ(got, expected);

  std::vector<Entry> entries = history::read_entries(root).value();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(writers * per_writer));
  // Ids also rise in file order, so choosing an id and writing its line must happen as one step
  // with respect to other processes.
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].id, i + 1);
  std::string log = dir.read(".history/history.ndjson");
  // The reader skips broken lines silently; an equal count of line feeds shows that there are
  // none.
  EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), entries.size());
}

}  // namespace
