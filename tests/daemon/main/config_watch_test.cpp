// The configuration watcher's settle on a clock the test moves: a change reloads once it has
// settled for 250 ms, and not a moment before, however busy the machine is.
#include "daemon/main/config_watch.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/sys/clock.h"
#include "tests/support/daemon.h"
#include "tests/support/running.h"

namespace {

using namespace std::chrono_literals;

TEST(ConfigWatch, AChangeReloadsOnceItHasSettledFor250Ms) {
  static sys::ManualClock clock;  // read by the loop's thread until the process ends
  sys::use_clock(clock);
  qmtest::TempDir dir;
  std::string config = dir.write("quillmar.yml", "chords: []\n");
  auto [wake_tx, wake_rx] = sys::channel<main_::Wake>();
  auto [worker_tx, worker_rx] = sys::channel<worker::WorkerMsg>();
  auto watcher = main_::FolderWatcher::create([] {});
  ASSERT_TRUE(watcher.ok()) << watcher.error();
  main_::WatchContext context{std::move(wake_rx), std::move(worker_tx), config, {dir.path()}, std::move(*watcher),
                              std::nullopt};
  std::thread loop([context = std::move(context)]() mutable { main_::config_watch_loop(std::move(context)); });

  // The first change wakes the watcher; while it settles (the clock stands still) the file is
  // written: what counts is the bytes once the changes have settled.
  wake_tx.send(main_::Wake{});
  ASSERT_TRUE(qmtest::wait_until([&] { return clock.waiting() > 0; })) << "the watcher does not settle";
  dir.write("quillmar.yml", "chords:\n  - keys: a\n    text: one\n");
  clock.advance(249ms);
  EXPECT_FALSE(worker_rx.try_recv()) << "reloaded before the change settled";
  clock.advance(1ms);
  auto reload = worker_rx.recv_timeout(10s);
  ASSERT_TRUE(reload.ok()) << "no reload once the change settled";
  EXPECT_TRUE(std::holds_alternative<worker::msg::Reload>(*reload));

  { auto closed = std::move(wake_tx); }  // the loop ends with its wakes
  loop.join();
}

}  // namespace
