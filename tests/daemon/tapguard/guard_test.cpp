/*
 * Checks how time-outs of the tap add up to one automatic pause, how callback latencies are sorted
 * and printed, and which lines handle_note writes to the daemon log. Time points are handed in, so
 * a minute passes without waiting. The histogram, the contended count, the resume count and the
 * pause flag are shared state that nothing here puts back, so a test may see what an earlier one
 * in the same process left.
 */
#include "daemon/tapguard/guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "daemon/log/text_log.h"
#include "daemon/tapguard/counters.h"
#include "tests/support/daemon.h"

namespace {

using namespace std::chrono_literals;
using tapguard::Clock;

TEST(TapGuard, ThreeTimeoutsWithinSixtySecondsPause) {
  struct Row {
    std::vector<int> seconds;  // time-outs, in order
    std::vector<bool> pauses;  // what each one answers
  };
  // The limit is inclusive: 0, 30, 60 pauses and 0, 30, 61 does not. In the last row the pause at
  // 20 s is followed by a fresh count, and 110 pauses because 90, 100 and 110 lie within 20 s.
  const Row rows[] = {
      {{0, 30, 59}, {false, false, true}},
      {{0, 30, 61}, {false, false, false}},
      {{0, 30, 60}, {false, false, true}},
      {{0, 10, 20, 90, 100, 110}, {false, false, true, false, false, true}},
  };
  for (const Row& row : rows) {
    tapguard::TimeoutWindow window(0);
    Clock::time_point start{};
    for (std::size_t i = 0; i < row.seconds.size(); ++i)
      EXPECT_EQ(window.note_timeout(start + std::chrono::seconds(row.seconds[i]), 0), row.pauses[i]) << i;
  }
}

TEST(TapGuard, AResumeEmptiesTheWindow) {
  tapguard::TimeoutWindow window(0);
  Clock::time_point t{};
  // The second argument is the resume count. Without its change to 1 the time-out at 2 s would be
  // the third and pause; instead it is the first of a new three, completed at 4 s.
  EXPECT_FALSE(window.note_timeout(t, 0));
  EXPECT_FALSE(window.note_timeout(t + 1s, 0));
  EXPECT_FALSE(window.note_timeout(t + 2s, 1));  // the user resumed: a new window
  EXPECT_FALSE(window.note_timeout(t + 3s, 1));
  EXPECT_TRUE(window.note_timeout(t + 4s, 1));
}

TEST(TapGuard, LatencyBucketsAndDetails) {
  struct Row {
    std::uint64_t micros;
    std::size_t bucket;
  };
  // A limit belongs to the bucket above it: 99 is in bucket 0, 100 in bucket 1. The last bucket
  // has no upper end.
  const Row rows[] = {{0, 0}, {99, 0}, {100, 1}, {499, 1}, {500, 2}, {999, 2}, {1000, 3}, {4999, 3}, {5000, 4},
                      {19999, 4}, {20000, 5}, {99999, 5}, {100000, 6}, {999999, 6}, {1000000, 7}, {UINT64_MAX, 7}};
  for (const Row& row : rows) EXPECT_EQ(keys::latency_bucket(row.micros), row.bucket) << row.micros;
  EXPECT_EQ(tapguard::slow_detail("key_down", 7214), "kind=key_down ms=7.214");
  EXPECT_EQ(tapguard::slow_detail("own", 5000), "kind=own ms=5.000");
  EXPECT_EQ(tapguard::rss_detail(std::nullopt),
            "kb=unknown contended=0 hist_us<100,500,1k,5k,20k,100k,1M,inf=[0, 0, 0, 0, 0, 0, 0, 0]");
  // The line before expects zeros, so these counters may only be set after it.
  tapguard::latency_buckets[1] = 3;
  tapguard::contended_count = 2;
  EXPECT_EQ(tapguard::rss_detail(1234),
            "kb=1234 contended=2 hist_us<100,500,1k,5k,20k,100k,1M,inf=[0, 3, 0, 0, 0, 0, 0, 0]");
  EXPECT_TRUE(tapguard::resident_kb().has_value());
}

TEST(TapGuard, NotesBecomeDiagnosticsLinesAndOnePause) {
  // Nothing is written before the path is set (a command-line run).
  qmtest::TempDir home;
  tapguard::TimeoutWindow window(tapguard::resume_count.load());
  int pauses = 0;
  auto after = [&] { ++pauses; };
  tapguard::handle_note(tapguard::Slow{"flags", 6000}, window, Clock::now(), after);
  EXPECT_FALSE(std::filesystem::exists(home / "Library"));

  std::string path = home / "Library/Logs/quillmar/daemon.log";
  log_::set_daemon_log_path(path);
  Clock::time_point t{};
  tapguard::handle_note(tapguard::Slow{"key_down", 7214}, window, t, after);
  tapguard::handle_note(tapguard::Disabled{"user"}, window, t, after);
  // The third time-out pauses and the fourth does not pause again. The user's disabling is not
  // counted, or the pause would already come at i == 1.
  for (int i = 0; i < 4; ++i) tapguard::handle_note(tapguard::Disabled{"timeout"}, window, t + std::chrono::seconds(i), after);
  EXPECT_EQ(pauses, 1);
  EXPECT_TRUE(tapguard::auto_paused.load());

  std::string text = qmtest::read_file(path);
  std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4} )";
  std::string expected = stamp + "slow_callback kind=key_down ms=7.214\n" + stamp + "tap_disabled why=user\n" + stamp +
                         "tap_reenabled\n";
  for (int i = 0; i < 4; ++i) {
    // The tap is enabled again even on the time-out that pauses, and the pause line follows.
    // regex_match covers the whole text, so one extra line in the log fails the test.
    expected += stamp + "tap_disabled why=timeout\n" + stamp + "tap_reenabled\n";
    if (i == 2) expected += stamp + "auto_pause 3 tap timeouts within 60s\n";
  }
  EXPECT_TRUE(std::regex_match(text, std::regex(expected))) << text;
}

}  // namespace
