#include "daemon/ui/timer.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "core/sys/clock.h"

namespace ui {
namespace {

struct Entry {
  sys::Time due;
  std::uint64_t order;
  std::function<void()> job;
};

struct Later {
  bool operator()(const Entry& a, const Entry& b) const {
    return a.due != b.due ? a.due > b.due : a.order > b.order;
  }
};

struct Timer {
  std::mutex mutex;
  std::condition_variable changed;
  std::priority_queue<Entry, std::vector<Entry>, Later> queue;
  std::uint64_t next_order = 0;
  std::once_flag started;
};

// Lives for the process: the thread may still wait on it while the process exits.
Timer& timer() {
  static Timer* t = new Timer();
  return *t;
}

void run(Timer& t) {
  pthread_setname_np(pthread_self(), "qm-timer");
  std::unique_lock lock(t.mutex);
  while (true) {
    if (t.queue.empty()) {
      t.changed.wait(lock);
      continue;
    }
    sys::Time due = t.queue.top().due;
    if (sys::now() < due) {
      // Woken early by a job queued to run sooner.
      sys::clock().wait_until(t.changed, lock, due, [&] { return t.queue.top().due < due; });
      continue;
    }
    std::function<void()> job = std::move(const_cast<Entry&>(t.queue.top()).job);
    t.queue.pop();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // a job's failure must not end the thread every later job depends on
    }
    lock.lock();
  }
}

}  // namespace

void start_timer() {
  Timer& t = timer();
  std::call_once(t.started, [&t] { std::thread([&t] { run(t); }).detach(); });
}

void after(std::chrono::milliseconds delay, std::function<void()> job) {
  start_timer();
  Timer& t = timer();
  {
    std::lock_guard lock(t.mutex);
    t.queue.push(Entry{sys::now() + delay, t.next_order++, std::move(job)});
  }
  t.changed.notify_one();
}

}  // namespace ui
