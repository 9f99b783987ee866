/*
 * Drives the plain, bounded and oneshot channels through their sending and receiving ends, with a
 * second thread where one side has to wait for the other. An end is closed by moving it into a
 * local of an inner block, whose destructor runs at the brace, so the tests rely on a moved-from
 * end no longer counting as open. Values queued before the last sender goes are still delivered,
 * and only then does a receive report closed.
 */
#include "core/sys/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderThenReportsClosedWhenLastSenderGoes) {
  auto [tx, rx] = sys::channel<int>();
  {
    auto second = tx;  // a copy is another sender: the channel stays open while either lives
    ASSERT_EQ(tx.send(1), sys::SendStatus::Sent);
    ASSERT_EQ(second.send(2), sys::SendStatus::Sent);
  }
  // Sent after the copy has died at the brace above, so the 3 received below shows that one sender
  // leaving does not close the channel.
  tx.send(3);
  { auto gone = std::move(tx); }
  for (int want : {1, 2, 3}) {
    auto got = rx.recv();
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, want);
  }
  auto closed = rx.recv();
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "receiving on a closed channel");
}

TEST(Channel, ReceiverWaitsForAnotherThread) {
  auto [tx, rx] = sys::channel<std::string>();
  std::thread producer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) tx.send(std::to_string(i));
  });
  for (int i = 0; i < 1000; ++i) {
    auto got = rx.recv();
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(*got, std::to_string(i));
  }
  producer.join();
  // Returns only because the sole sender was moved into the thread and died with its closure; a
  // sender still alive here would make this receive wait forever.
  EXPECT_FALSE(rx.recv().ok());
}

TEST(Channel, SendAfterReceiverIsGoneReportsClosed) {
  auto [tx, rx] = sys::channel<int>();
  { auto gone = std::move(rx); }
  EXPECT_EQ(tx.send(1), sys::SendStatus::Closed);
  EXPECT_EQ(tx.try_send(1), sys::SendStatus::Closed);
}

TEST(Channel, BoundedTrySendNeverWaits) {
  auto [tx, rx] = sys::bounded<int>(64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(tx.try_send(i), sys::SendStatus::Sent);
  EXPECT_EQ(tx.try_send(64), sys::SendStatus::Full);  // the 65th is dropped
  EXPECT_EQ(*rx.recv(), 0);
  EXPECT_EQ(tx.try_send(65), sys::SendStatus::Sent);
  std::vector<int> rest;
  while (auto v = rx.try_recv()) rest.push_back(*v);
  // Of the values 0 to 65, 0 was received and 64 was refused, which leaves 1 to 63 and then 65: 63
  // + 1 = 64 values.
  ASSERT_EQ(rest.size(), 64u);
  EXPECT_EQ(rest.front(), 1);
  EXPECT_EQ(rest.back(), 65);
}

TEST(Channel, BoundedSendWaitsForRoom) {
  auto [tx, rx] = sys::bounded<int>(1);
  tx.send(1);
  std::atomic<bool> second_sent{false};
  std::thread producer([&, tx = std::move(tx)]() mutable {
    tx.send(2);
    second_sent = true;
  });
  EXPECT_EQ(*rx.recv(), 1);
  // With room for one value, 2 can enter only once 1 is taken, so the order holds whichever thread
  // runs first.
  EXPECT_EQ(*rx.recv(), 2);
  producer.join();
  EXPECT_TRUE(second_sent);
  EXPECT_FALSE(rx.recv().ok());
}

TEST(Channel, BoundedSenderBlockedOnFullChannelWakesWhenReceiverGoes) {
  auto [tx, rx] = sys::bounded<int>(1);
  tx.send(1);
  std::thread producer([tx = std::move(tx)]() mutable { EXPECT_EQ(tx.send(2), sys::SendStatus::Closed); });
  // Gives the producer time to block in send. If it starts late it finds the receiver already gone
  // and gets Closed as well, so the result does not hang on the timing.
  std::this_thread::sleep_for(10ms);
  { auto gone = std::move(rx); }
  producer.join();
}

TEST(Channel, ReceiveWithTimeOut) {
  auto [tx, rx] = sys::channel<int>();
  auto nothing = rx.recv_timeout(5ms);
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.error(), sys::RecvTimeout::TimedOut);
  tx.send(7);
  auto got = rx.recv_timeout(5s);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, 7);
  { auto gone = std::move(tx); }
  auto closed = rx.recv_timeout(5s);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), sys::RecvTimeout::Closed);
}

TEST(Oneshot, CarriesOneValueOrReportsClosed) {
  {
    auto [tx, rx] = sys::oneshot<std::string>();
    std::thread sender([tx = std::move(tx)]() mutable { std::move(tx).send("bytes"); });
    auto got = rx.recv();
    sender.join();
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, "bytes");
    // The one value is spent, so a second receive fails at once instead of waiting.
    auto again = rx.recv();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "receiving on a closed channel");
  }
  {
    auto [tx, rx] = sys::oneshot<int>();
    { auto dropped = std::move(tx); }
    auto got = rx.recv();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "receiving on a closed channel");
  }
  {
    auto [tx, rx] = sys::oneshot<int>();
    { auto gone = std::move(rx); }
    EXPECT_EQ(std::move(tx).send(1), sys::SendStatus::Closed);
  }
}

}  // namespace
