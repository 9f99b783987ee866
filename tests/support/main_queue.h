// Driving the in-process desktop from a test whose thread is the main thread: the worker's calls hop
// to the main queue, so while a test waits for something it serves that queue. Every wait has a
// deadline; a call that never returns ends the test run with what it was waiting for.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace qmtest {

// The threads of this process but those that, once started, run for its rest (the in-process
// desktop's router, started by the first key; the overlay's timer and caret reader, started by the
// first message): a test that counts them at its start knows when the threads it caused (clipboard
// restores, the late-copy watch, actions) have ended.
std::size_t thread_count();

// Serves the main queue until `done` holds or `limit` has passed; gives done()'s last answer.
bool serve_main_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs `f` on a thread of its own, as the worker would, while this (main) thread serves the main
// queue; gives what `f` returned. `meanwhile` runs on the main thread between two turns of the queue
// (a test moves its clock on there). A call still running after `limit` ends the process: the thread
// holds the test's locals, so the test can neither go on nor return.
template <class F>
auto on_worker(F f, const std::function<void()>& meanwhile = nullptr,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  std::optional<decltype(f())> result;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result.emplace(f());
    done = true;
  });
  bool returned = serve_main_until(
      [&] {
        if (meanwhile && !done) meanwhile();
        return done.load();
      },
      limit);
  if (!returned) {
    std::fprintf(stderr, "on_worker: the call has not returned after %lld ms\n", static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::abort();
  }
  worker.join();
  return std::move(*result);
}

}  // namespace qmtest
