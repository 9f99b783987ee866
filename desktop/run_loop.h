// Run loops and the main queue of the simulated desktop.
//
// Every thread may own a run loop: a queue of jobs that only that thread runs, while it sits in
// run(), and the sockets it reads itself. Event taps deliver their callbacks on the loop of the
// thread that added them, as the real platform does: a tap of another process's desktop has its
// own socket on that loop, so its events wake the tap's thread with no thread in between. The main thread's loop is the main queue: the user interface and the pasteboard
// live there, and other threads post jobs to it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace desktop {

using Job = std::function<void()>;

class RunLoop;

// The calling thread's run loop, created on first use. It lives while its thread does and while
// anything (a tap bound to it) holds it.
RunLoop& current_run_loop();
std::shared_ptr<RunLoop> current_run_loop_shared();

class RunLoop {
 public:
  // Queues a job; never waits. Jobs run in the order posted.
  void post(Job job);
  // Calls `readable` on this loop's thread, while it runs, whenever the socket has bytes to read
  // or was closed; the socket is no longer watched once `readable` gives false (it closes it).
  void watch(int fd, std::function<bool()> readable);
  // Runs jobs until stop() is called.
  void run();
  // Runs jobs until none arrives for `idle`, or `limit` has passed; gives the number run.
  int run_for(std::chrono::milliseconds limit, std::chrono::milliseconds idle = std::chrono::milliseconds(0));
  // Runs the jobs already queued, without waiting; gives the number run.
  int pump();
  void stop();
  // True on the thread that owns this loop.
  bool is_owner_thread() const;

  struct Impl;
  explicit RunLoop(Impl* impl) : impl_(impl) {}
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

 private:
  Impl* impl_;
};

// A loop that runs each job at once on the thread that posts it (the broker's taps of other
// processes forward from the router's own thread).
std::shared_ptr<RunLoop> immediate_run_loop();

// The process's first thread is the main thread, found by its thread id (the process id); its
// run loop is the main queue, which exists before that thread first looks at it.
bool is_main_thread();
RunLoop& main_loop();

// Waits a few microseconds for `ready` without giving the processor away, before a caller sleeps:
// a hand-off between two threads that are both awake then costs no wake-up. Yielding instead
// would hand the processor to whatever else runs, for a whole time slice on a busy machine.
template <class Ready>
bool spin_briefly(Ready ready) {
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
#endif
  }
  return true;
}

// Posts a job to the main queue without waiting.
void post_main(Job job);
// Runs a job on the main thread and waits for it; runs it inline when already there.
void post_main_and_wait(const Job& job);
// The application loop: runs the main queue for the rest of the process.
[[noreturn]] void run_application_loop();

}  // namespace desktop

