/*
 * Drives the timer's jobs with a clock moved by hand and records what ran and on which thread.
 * Jobs fall due by that manual clock, while the waits for them use real time. Each advance is
 * therefore followed by a wait for a number of finished jobs before the next step, or the order of
 * events would be left to chance.
 */
#include "daemon/ui/timer.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "core/sys/clock.h"
#include "tests/support/test_clock.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Held by shared_ptr in each job that uses it, so a job still queued when a test stops early has a
// live object to write to.
struct Log {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> ran;
  std::vector<std::string> threads;

  void add(std::string name) {
    // Linux limits a thread name to 15 characters and the closing null.
    char thread[16] = {};
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    std::lock_guard lock(mutex);
    ran.push_back(std::move(name));
    threads.emplace_back(thread);
    cv.notify_all();
  }
  // True once at least n jobs have reported; false after five real seconds, so a lost job fails
  // the test instead of hanging it.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return ran.size() >= n; });
  }
};

using qmtest::test_clock;

TEST(Timer, JobsRunByDueTimeOnOneNamedThread) {
  sys::ManualClock& clock = test_clock();
  auto log = std::make_shared<Log>();
  ui::after(60ms, [log] { log->add("late"); });
  ui::after(0ms, [log] { log->add("first"); });
  ui::after(20ms, [log] { log->add("middle"); });
  ui::after(20ms, [log] { log->add("middle, queued after"); });
  // Due at 10 ms, before the two at 20 ms: those still have to run after this one has thrown.
  ui::after(10ms, [] { throw std::runtime_error("a failing job"); });
  ASSERT_TRUE(log->wait_for(1));
  clock.advance(20ms);
  ASSERT_TRUE(log->wait_for(3)) << log->ran.size();
  // The clock is now at 59 ms, one short of the job due at 60.
  clock.advance(39ms);
  ui::after(0ms, [log] { log->add("at 59 ms"); });  // after every job due by now
  ASSERT_TRUE(log->wait_for(4)) << log->ran.size();
  clock.advance(1ms);
  ASSERT_TRUE(log->wait_for(5)) << log->ran.size();
  // Equal due times keep the order of queueing, and "late" comes last although it was queued
  // first.
  EXPECT_EQ(log->ran, (std::vector<std::string>{"first", "middle", "middle, queued after", "at 59 ms", "late"}));
  for (const std::string& name : log->threads) EXPECT_EQ(name, "qm-timer");
}

// Linux keeps one directory entry in /proc/self/task for each thread of the process.
std::size_t thread_count() {
  std::size_t threads = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++threads;
  }
  return threads;
}

TEST(Timer, ABurstStartsNoFurtherThreads) {
  sys::ManualClock& clock = test_clock();
  std::size_t before = thread_count();  // a sanitizer may keep threads of its own
  auto log = std::make_shared<Log>();
  for (int i = 0; i < 500; ++i) ui::after(5ms, [log] { log->add("x"); });
  // One step makes all 500 jobs due at the same moment, the case in which a thread for each job
  // would show.
  clock.advance(5ms);
  ASSERT_TRUE(log->wait_for(500)) << log->ran.size();
  EXPECT_LE(thread_count(), before + 1);  // at most qm-timer, when this test started it
}

}  // namespace
