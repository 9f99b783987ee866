// The event log's channel under a burst: the records that matter keep room of their own, and
// warnings that find none are counted into one record. (A process of its own: the channel is
// installed once per process.)
#include "daemon/log/send.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string describe(const log_::LogRecord& record) {
  if (const auto* d = std::get_if<log_::Detail>(&record)) return std::string(d->ev) + " " + d->detail;
  if (const auto* e = std::get_if<log_::Error>(&record)) return std::string(e->ev) + " error " + e->error;
  if (const auto* x = std::get_if<log_::Expand>(&record)) return std::string("expand ") + x->path;
  return "run " + std::get<log_::Run>(record).outcome;
}

std::vector<std::string> drain(sys::Receiver<log_::LogRecord>& rx) {
  std::vector<std::string> lines;
  while (auto record = rx.try_recv()) lines.push_back(describe(*record));
  return lines;
}

TEST(LogRoom, WhatIsKept) {
  struct Row {
    log_::LogRecord record;
    bool kept;
  };
  const Row rows[] = {
      {log_::Detail{"start", "0.0.1"}, true},
      {log_::Detail{"stop", ""}, true},
      {log_::Detail{"reload", "3 chords"}, true},
      {log_::Error{"reload", "bad"}, true},
      {log_::Error{"panic", "boom"}, true},
      {log_::Expand{false, 0, 0, "ab", "app", "error"}, true},
      {log_::Run{5, std::nullopt, "rk", "killed", ""}, true},
      {log_::Run{5, 3, "rk", "exit 3", ""}, true},
      {log_::Run{5, 0, "rk", "exit 0", ""}, false},
      {log_::Expand{true, 3, 0, "ab", "app", "type"}, false},
      {log_::Detail{"config_warning", "w"}, false},
      {log_::Detail{"pause", ""}, false},
      {log_::Detail{"saved_chord", "ab"}, false},
  };
  for (const Row& row : rows) EXPECT_EQ(log_::must_keep(row.record), row.kept) << describe(row.record);
}

TEST(LogRoom, ABurstOfWarningsKeepsTheReloadAndTheFailuresAndCountsTheRest) {
  auto [tx, rx] = sys::bounded<log_::LogRecord>(log_::CHANNEL_CAPACITY);
  ASSERT_TRUE(log_::install_sender(std::move(tx)));

  // A reload with 150 warnings while the writer is behind: 64 fit.
  for (int i = 0; i < 150; ++i) log_::send(log_::Detail{"config_warning", std::to_string(i)});
  log_::send(log_::Detail{"pause", ""});  // an ordinary record finds no room either
  log_::send(log_::Detail{"reload", "150 chords"});
  log_::send(log_::Error{"reload", "a failed one"});
  log_::send(log_::Expand{false, 0, 0, "ab", "app", "error"});
  std::vector<std::string> lines = drain(rx);
  ASSERT_EQ(lines.size(), 68u);
  EXPECT_EQ(lines[0], "config_warning 0");
  EXPECT_EQ(lines[63], "config_warning 63");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 64, lines.end()),
            (std::vector<std::string>{"config_warning 86 more warnings not logged (the log was full)",
                                      "reload 150 chords", "reload error a failed one", "expand error"}));

  // Warnings dropped with no kept record after them are summed up by the next record with room.
  for (int i = 0; i < 70; ++i) log_::send(log_::Detail{"config_warning", std::to_string(i)});
  ASSERT_EQ(drain(rx).size(), 64u);
  log_::send(log_::Detail{"pause", ""});
  EXPECT_EQ(drain(rx), (std::vector<std::string>{"config_warning 6 more warnings not logged (the log was full)", "pause "}));
  log_::send(log_::Detail{"resume", ""});
  EXPECT_EQ(drain(rx), std::vector<std::string>{"resume "});
}

}  // namespace
