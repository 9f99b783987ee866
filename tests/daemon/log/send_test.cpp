#include "daemon/log/send.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogSend, DroppedWithoutAChannelThenBoundedAt64) {
  // Nothing installed yet (a command-line run): sending has no effect and does not wait.
  log_::send(log_::Error{"panic", "before"});

  auto [tx, rx] = sys::bounded<log_::LogRecord>(log_::CHANNEL_CAPACITY);
  ASSERT_TRUE(log_::install_sender(std::move(tx)));
  auto [other, unused] = sys::bounded<log_::LogRecord>(1);
  EXPECT_FALSE(log_::install_sender(std::move(other)));  // set at most once

  for (int i = 0; i < 65; ++i) log_::send(log_::Detail{"pause", std::to_string(i)});
  int received = 0;
  while (auto record = rx.try_recv()) {
    ASSERT_TRUE(std::holds_alternative<log_::Detail>(*record));
    EXPECT_EQ(std::get<log_::Detail>(*record).detail, std::to_string(received));
    ++received;
  }
  EXPECT_EQ(received, 64);  // the 65th was dropped, and the sender did not wait
}

}  // namespace
