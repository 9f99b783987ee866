#include "desktop/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <optional>
#include <vector>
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
  // Sockets the owner reads itself. A loop with any waits in poll on them and on `wake`, which
  // post() and stop() signal while `polling`; a loop without waits on the condition variable.
  std::vector<std::pair<int, std::shared_ptr<std::function<bool()>>>> watched;
  int wake = -1;
  bool polling = false;

  ~Impl() {
    if (wake >= 0) ::close(wake);
  }

  // Called with the mutex held.
  void wake_owner() {
    if (polling) {
      std::uint64_t one = 1;
      while (::write(wake, &one, sizeof one) < 0 && errno == EINTR) {
      }
      polling = false;  // one signal is enough until the owner polls again
    } else {
      cv.notify_all();
    }
  }

  enum class Next { Job, Stopped, Late };
  // The next job, serving the watched sockets meanwhile; Late once `until` has passed.
  Next next(Job& job, std::optional<std::chrono::steady_clock::time_point> until);
  // Polls the watched sockets and the wake signal, up to `until` (none: no time limit), and calls
  // the readers of those with something to read.
  void serve_sockets(std::vector<std::pair<int, std::shared_ptr<std::function<bool()>>>> sockets,
                     std::optional<std::chrono::steady_clock::time_point> until);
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

RunLoop::Impl::Next RunLoop::Impl::next(Job& out, std::optional<std::chrono::steady_clock::time_point> until) {
  for (;;) {
    std::vector<std::pair<int, std::shared_ptr<std::function<bool()>>>> sockets;
    bool have_job = false;
    {
      std::unique_lock lock(mutex);
      if (stopped) {
        stopped = false;
        return Next::Stopped;
      }
      have_job = !jobs.empty();
      if (watched.empty()) {
        if (!have_job) {
          auto ready = [&] { return stopped || !jobs.empty() || !watched.empty(); };
          if (until) {
            if (!cv.wait_until(lock, *until, ready)) return Next::Late;
          } else {
            cv.wait(lock, ready);
          }
          continue;
        }
      } else {
        sockets = watched;
        if (!have_job) {
          if (until && std::chrono::steady_clock::now() >= *until) return Next::Late;
          polling = true;
        }
      }
      if (have_job && sockets.empty()) {
        out = std::move(jobs.front());
        jobs.pop_front();
        queued.fetch_sub(1, std::memory_order_relaxed);
        return Next::Job;
      }
    }
    // With a job waiting the sockets are only looked at, so that neither side starves the other.
    serve_sockets(std::move(sockets), have_job ? std::optional(std::chrono::steady_clock::time_point{}) : until);
    if (have_job) {
      std::lock_guard lock(mutex);
      if (jobs.empty()) continue;  // a job that ran meanwhile (pump on another path) is gone
      out = std::move(jobs.front());
      jobs.pop_front();
      queued.fetch_sub(1, std::memory_order_relaxed);
      return Next::Job;
    }
  }
}

void RunLoop::Impl::serve_sockets(std::vector<std::pair<int, std::shared_ptr<std::function<bool()>>>> sockets,
                                  std::optional<std::chrono::steady_clock::time_point> until) {
  std::vector<pollfd> fds;
  fds.reserve(sockets.size() + 1);
  fds.push_back({wake, POLLIN, 0});
  for (const auto& [fd, reader] : sockets) fds.push_back({fd, POLLIN, 0});
  timespec limit{};
  timespec* wait = nullptr;
  if (until) {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*until - std::chrono::steady_clock::now()).count();
    if (left < 0) left = 0;
    limit.tv_sec = static_cast<time_t>(left / 1000000000);
    limit.tv_nsec = static_cast<long>(left % 1000000000);
    wait = &limit;
  }
  int n = ::ppoll(fds.data(), fds.size(), wait, nullptr);
  {
    std::lock_guard lock(mutex);
    polling = false;
  }
  if (n <= 0) return;
  if (fds[0].revents & POLLIN) {
    std::uint64_t count;
    while (::read(wake, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    const auto& reader = sockets[i - 1].second;
    if ((*reader)()) continue;
    std::lock_guard lock(mutex);
    std::erase_if(watched, [&](const auto& w) { return w.second == reader; });
  }
}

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
  if (impl_->main && !impl_->polling) {
    lock.unlock();
    impl_->cv.notify_one();
    return;
  }
  impl_->wake_owner();
}

void RunLoop::watch(int fd, std::function<bool()> readable) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->wake < 0) impl_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  impl_->watched.emplace_back(fd, std::make_shared<std::function<bool()>>(std::move(readable)));
  impl_->wake_owner();
}

void RunLoop::run() {
  for (;;) {
    spin_for_work(impl_->queued);
    Job job;
    if (impl_->next(job, std::nullopt) == Impl::Next::Stopped) return;
    job();
  }
}

int RunLoop::run_for(std::chrono::milliseconds limit, std::chrono::milliseconds idle) {
  auto end = std::chrono::steady_clock::now() + limit;
  int ran = 0;
  for (;;) {
    Job job;
    auto until = std::min(end, std::chrono::steady_clock::now() + (idle.count() > 0 ? idle : limit));
    if (impl_->next(job, until) != Impl::Next::Job) return ran;
    job();
    ++ran;
  }
}

int RunLoop::pump() {
  int ran = 0;
  {
    std::unique_lock lock(impl_->mutex);
    auto sockets = impl_->watched;
    lock.unlock();
    if (!sockets.empty()) impl_->serve_sockets(std::move(sockets), std::chrono::steady_clock::time_point{});
  }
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
  impl_->wake_owner();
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
