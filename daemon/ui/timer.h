// The one timer thread of the user interface: overlay hides and the clearing of passing status
// texts are queued here instead of each sleeping on a thread of its own, so a burst of chords
// never starts a burst of threads. Jobs are short: they only post work to the main queue.
#pragma once

#include <chrono>
#include <functional>

namespace ui {

// Starts the thread `qm-timer` unless it runs; the first `after` starts it too.
void start_timer();

// Runs `job` on the timer thread once `delay` has passed. Jobs due at the same time run in the
// order they were queued. A job that throws is dropped.
void after(std::chrono::milliseconds delay, std::function<void()> job);

}  // namespace ui
