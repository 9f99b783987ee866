#include "desktop/run_loop.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace desktop {

struct RunLoop::Impl {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Job> jobs;
  std::atomic<std::size_t> queued{0};
  bool stopped = false;
  bool main = false;       // the main queue: its owner is the main thread, whichever that is
  bool immediate = false;  // jobs run on the posting thread
  std::thread::id owner;
};

namespace {

// The main queue lives for the rest of the process, the main thread's own exit included.
std::shared_ptr<RunLoop>& main_loop_shared() {
  static auto* loop = [] {
    auto* impl = new RunLoop::Impl();
    impl->main = true;
    return new std::shared_ptr<RunLoop>(std::make_shared<RunLoop>(impl));
  }();
  return *loop;
}

// Key events come in bursts: a loop that just ran a job looks for the next one for a few
// microseconds before it sleeps, which saves the wake-up on every event of a burst.
void spin_for_work(const std::atomic<std::size_t>& queued) {
  spin_briefly([&] { return queued.load(std::memory_order_acquire) != 0; });
}

}  // namespace

std::shared_ptr<RunLoop> current_run_loop_shared() {
  if (is_main_thread()) return main_loop_shared();
  thread_local std::shared_ptr<RunLoop> loop;
  if (!loop) {
    auto* impl = new RunLoop::Impl();
    impl->owner = std::this_thread::get_id();
    loop = std::make_shared<RunLoop>(impl);
  }
  return loop;
}

RunLoop& current_run_loop() { return *current_run_loop_shared(); }

RunLoop::~RunLoop() { delete impl_; }

// post() and stop() wake a thread's loop while they hold its mutex: once they let go, the owner
// thread may return from run(), end, and free its loop. The main queue is never freed, so a post
// there lets go first: woken under the mutex, the main thread would find it still held and sleep
// once more until the poster lets go, two wake-ups on the way to every main-thread job.
void RunLoop::post(Job job) {
  if (impl_->immediate) {
    job();
    return;
  }
  std::unique_lock lock(impl_->mutex);
  impl_->jobs.push_back(std::move(job));
  impl_->queued.fetch_add(1, std::memory_order_release);
  if (impl_->main) lock.unlock();
  impl_->cv.notify_one();
}

void RunLoop::run() {
  for (;;) {
    spin_for_work(impl_->queued);
    Job job;
    {
      std::unique_lock lock(impl_->mutex);
      impl_->cv.wait(lock, [&] { return impl_->stopped || !impl_->jobs.empty(); });
      if (impl_->stopped) {
        impl_->stopped = false;
        return;
      }
      job = std::move(impl_->jobs.front());
      impl_->jobs.pop_front();
      impl_->queued.fetch_sub(1, std::memory_order_relaxed);
    }
    job();
  }
}

int RunLoop::run_for(std::chrono::milliseconds limit, std::chrono::milliseconds idle) {
  auto end = std::chrono::steady_clock::now() + limit;
  int ran = 0;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(impl_->mutex);
      auto until = std::min(end, std::chrono::steady_clock::now() + (idle.count() > 0 ? idle : limit));
      if (!impl_->cv.wait_until(lock, until, [&] { return impl_->stopped || !impl_->jobs.empty(); }))
        return ran;
      if (impl_->stopped) {
        impl_->stopped = false;
        return ran;
      }
      job = std::move(impl_->jobs.front());
      impl_->jobs.pop_front();
      impl_->queued.fetch_sub(1, std::memory_order_relaxed);
    }
    job();
    ++ran;
  }
}

int RunLoop::pump() {
  int ran = 0;
  for (;;) {
    Job job;
    {
      std::lock_guard lock(impl_->mutex);
      if (impl_->jobs.empty()) return ran;
      job = std::move(impl_->jobs.front());
      impl_->jobs.pop_front();
      impl_->queued.fetch_sub(1, std::memory_order_relaxed);
    }
    job();
    ++ran;
  }
}

void RunLoop::stop() {
  std::lock_guard lock(impl_->mutex);
  impl_->stopped = true;
  impl_->cv.notify_all();
}

bool RunLoop::is_owner_thread() const {
  if (impl_->immediate) return true;
  return impl_->main ? is_main_thread() : impl_->owner == std::this_thread::get_id();
}

std::shared_ptr<RunLoop> immediate_run_loop() {
  static auto* loop = [] {
    auto* impl = new RunLoop::Impl();
    impl->immediate = true;
    return new std::shared_ptr<RunLoop>(std::make_shared<RunLoop>(impl));
  }();
  return *loop;
}

bool is_main_thread() { return ::gettid() == ::getpid(); }

RunLoop& main_loop() { return *main_loop_shared(); }

void post_main(Job job) { main_loop().post(std::move(job)); }

void post_main_and_wait(const Job& job) {
  if (is_main_thread()) {
    job();
    return;
  }
  std::promise<void> done;
  main_loop().post([&] {
    job();
    done.set_value();
  });
  done.get_future().wait();
}

void run_application_loop() {
  for (;;) main_loop().run();
}

}  // namespace desktop
