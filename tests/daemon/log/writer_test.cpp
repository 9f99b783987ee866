/*
 * Checks what the logs write and where: the JSON line made from a record, the paths taken from the
 * environment, the renaming of full files and the plain text line. Times and size limits are
 * passed in as arguments, so nearly all results can be compared exactly. The path test changes the
 * environment of the whole process, while the rotation test stays inside its own temporary
 * directory.
 */
#include "daemon/log/writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "daemon/log/rotate.h"
#include "daemon/log/text_log.h"
#include "tests/support/daemon.h"

namespace {

TEST(EventLog, EachKindIsOneCompactLineWithKeysInByteOrder) {
  struct Row {
    log_::LogRecord record;
    const char* line;
  };
  // Milliseconds are rounded to three decimals, 12.3456 to 12.346, and the exact tie 0.0625 goes
  // up to 0.063. A whole number keeps its ".0", as in 1500.0. A run's "ok" follows from its code:
  // true for 0, false for 3, and false with a null code when there is none.
  const Row rows[] = {
      {log_::Detail{"start", "0.0.1"}, R"({"detail":"0.0.1","ev":"start","ts":86400.5})"},
      {log_::Detail{"stop", ""}, R"({"detail":"","ev":"stop","ts":86400.5})"},
      {log_::Expand{true, 12, 12.3456, "sig", "com.apple.TextEdit", "type"},
       R"({"app":"com.apple.TextEdit","chars":12,"ev":"expand","keys":"sig","ms":12.346,"ok":true,"path":"type","ts":86400.5})"},
      {log_::Expand{false, 0, 0.0625, "x", "", "error"},
       R"({"app":"","chars":0,"ev":"expand","keys":"x","ms":0.063,"ok":false,"path":"error","ts":86400.5})"},
      {log_::Error{"reload", "a \"quoted\"\nline"}, R"({"error":"a \"quoted\"\nline","ev":"reload","ts":86400.5})"},
      {log_::Run{1500.0, std::nullopt, "dp", "killed", ""},
       R"({"code":null,"ev":"run","keys":"dp","ms":1500.0,"ok":false,"outcome":"killed","stderr":"","ts":86400.5})"},
      {log_::Run{3.0, 0, "dp", "exit 0", "warn"},
       R"({"code":0,"ev":"run","keys":"dp","ms":3.0,"ok":true,"outcome":"exit 0","stderr":"warn","ts":86400.5})"},
      {log_::Run{3.0, 3, "dp", "exit 3", ""},
       R"({"code":3,"ev":"run","keys":"dp","ms":3.0,"ok":false,"outcome":"exit 3","stderr":"","ts":86400.5})"},
  };
  for (const Row& row : rows) EXPECT_EQ(log_::format_line(row.record, 86400.5), row.line);
}

TEST(EventLog, PathFollowsHomeThenUserProfileThenRoot) {
  // Copied into a string at once, because the pointer from getenv may no longer be valid after
  // setenv.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/h", 1);
  EXPECT_EQ(log_::json_log_path(), "/h/.local/state/quillmar/quillmar.log");
  EXPECT_EQ(log_::default_daemon_log_path(), "/h/Library/Logs/quillmar/daemon.log");
  ::unsetenv("HOME");
  ::setenv("USERPROFILE", "/u", 1);
  EXPECT_EQ(log_::json_log_path(), "/u/.local/state/quillmar/quillmar.log");
  ::unsetenv("USERPROFILE");
  EXPECT_EQ(log_::json_log_path(), "/.local/state/quillmar/quillmar.log");
  ::setenv("HOME", home.c_str(), 1);
}

TEST(EventLog, RotationAtTheLimitKeepsThreeOldFiles) {
  qmtest::TempDir dir;
  std::string log = dir / "quillmar.log";
  EXPECT_EQ(log_::rotated_path(log, 2), dir / "quillmar.log.2");
  EXPECT_EQ(log_::rotated_path(dir / "daemon.log", 1), dir / "daemon.log.1");

  dir.write("quillmar.log", std::string(99, 'x'));
  log_::rotate_if_full(log, 100);  // below the limit: nothing moves
  EXPECT_FALSE(std::filesystem::exists(dir / "quillmar.log.1"));

  // Exactly 100 bytes against a limit of 100 already counts as full, where 99 did not.
  dir.write("quillmar.log", std::string(100, 'a'));
  log_::rotate_if_full(log, 100);  // no .1 or .2 yet: those renames are skipped
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_EQ(qmtest::read_file(dir / "quillmar.log.1"), std::string(100, 'a'));

  dir.write("quillmar.log.2", "two");
  dir.write("quillmar.log.3", "three");
  dir.write("quillmar.log", std::string(150, 'b'));
  // The oldest file has to move first: "two" replaces "three" in .3, then the 100 a's go from .1
  // to .2, and then the live log becomes .1. In the other order, a rename would overwrite a file
  // that had not been moved yet.
  log_::rotate_if_full(log, 100);
  EXPECT_EQ(qmtest::read_file(dir / "quillmar.log.1"), std::string(150, 'b'));
  EXPECT_EQ(qmtest::read_file(dir / "quillmar.log.2"), std::string(100, 'a'));
  EXPECT_EQ(qmtest::read_file(dir / "quillmar.log.3"), "two");
}

TEST(DiagnosticsLog, LinesLoseTrailingWhiteSpace) {
  // An empty detail must not leave the separating space behind the event name.
  EXPECT_EQ(log_::text_line("2026-01-02T03:04:05.006+0100", "tap_reenabled", ""),
            "2026-01-02T03:04:05.006+0100 tap_reenabled");
  EXPECT_EQ(log_::text_line("T", "auto_pause", "3 tap timeouts within 60s  "), "T auto_pause 3 tap timeouts within 60s");
  // The clock can't be fixed here, so the shape alone is checked: three digits of milliseconds and
  // a zone offset without a colon.
  EXPECT_TRUE(std::regex_match(log_::local_time_now(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4})")));
}

}  // namespace
