// The one clock that the daemon's timers, settle delays and time-outs read. It is the steady clock
// unless a test installs a ManualClock, which stands still until the test advances it: a test of a
// 250 ms settle then takes no 250 ms and cannot come too late on a busy machine.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace sys {

using Time = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time now() const = 0;
  // Waits on `cv`, whose mutex `lock` holds, until `ready()` holds or the clock reaches `deadline`;
  // gives ready()'s last answer.
  virtual bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Time deadline,
                          const std::function<bool()>& ready) const = 0;
};

// The clock in use: the steady clock unless a test installed another.
const Clock& clock();
// Installs `clock` for the rest of the process; it must outlive every thread that reads it. Tests
// only, before the code under test first reads the clock.
void use_clock(const Clock& clock);

inline Time now() { return clock().now(); }
// Sleeps until the clock has moved on by `delay`.
void sleep_for(std::chrono::nanoseconds delay);

// A clock that moves only when a test advances it. A waiting thread notices an advance within about
// a millisecond of real time.
class ManualClock final : public Clock {
 public:
  Time now() const override;
  bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Time deadline,
                  const std::function<bool()>& ready) const override;
  void advance(std::chrono::nanoseconds by);
  // How many threads wait on this clock right now: a test advances once the thread it drives waits.
  int waiting() const { return waiting_.load(); }

 private:
  std::atomic<std::chrono::nanoseconds::rep> ticks_{std::chrono::steady_clock::now().time_since_epoch().count()};
  mutable std::atomic<int> waiting_{0};
};

}  // namespace sys
