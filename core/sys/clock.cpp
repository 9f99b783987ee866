#include "core/sys/clock.h"

namespace sys {
namespace {

class SteadyClock final : public Clock {
 public:
  Time now() const override { return std::chrono::steady_clock::now(); }
  bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Time deadline,
                  const std::function<bool()>& ready) const override {
    return cv.wait_until(lock, deadline, ready);
  }
};

// Never destroyed: detached threads may still read the clock while the process exits.
union NeverDestroyed {
  constexpr NeverDestroyed() : clock() {}
  ~NeverDestroyed() {}
  SteadyClock clock;
};
constinit NeverDestroyed steady;
std::atomic<const Clock*> current{&steady.clock};

}  // namespace

const Clock& clock() { return *current.load(std::memory_order_acquire); }

void use_clock(const Clock& clock) { current.store(&clock, std::memory_order_release); }

void sleep_for(std::chrono::nanoseconds delay) {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  const Clock& c = clock();
  c.wait_until(never, lock, c.now() + delay, [] { return false; });
}

Time ManualClock::now() const { return Time(std::chrono::nanoseconds(ticks_.load())); }

bool ManualClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Time deadline,
                             const std::function<bool()>& ready) const {
  ++waiting_;
  // The advancing thread holds none of the waiters' mutexes, so a waiter looks at the time again
  // every millisecond instead of being told.
  while (!ready() && now() < deadline) cv.wait_for(lock, std::chrono::milliseconds(1));
  --waiting_;
  return ready();
}

void ManualClock::advance(std::chrono::nanoseconds by) { ticks_ += by.count(); }

}  // namespace sys
