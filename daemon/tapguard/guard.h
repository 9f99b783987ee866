// The tap guard, the thread `qm-watch` of the normal run: writes the tap's notes to daemon.log,
// pauses chords automatically when the system keeps timing the tap out (3 time-outs within 60 s),
// looks at the tap's health every second (the check start-up hands it), and records the daemon's
// memory and the callback latency histogram at start and then hourly.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "daemon/tapguard/note.h"

namespace tapguard {

using Clock = std::chrono::steady_clock;

// The time-outs of the last 60 s; emptied when the user resumed since the last time-out.
class TimeoutWindow {
 public:
  explicit TimeoutWindow(std::uint64_t resume_count) : seen_resumes_(resume_count) {}
  // Counts a time-out at `now`; true when the window then holds 3 or more.
  bool note_timeout(Clock::time_point now, std::uint64_t resume_count);

 private:
  std::deque<Clock::time_point> times_;
  std::uint64_t seen_resumes_;
};

// "kind={} ms={:.3f}"
std::string slow_detail(const char* kind, std::uint64_t micros);
// "kb={} contended={} hist_us<100,500,1k,5k,20k,100k,1M,inf=[...]" from the live counters.
std::string rss_detail(std::optional<std::uint64_t> rss_kb);
// The resident size of this process in KiB, from /proc.
std::optional<std::uint64_t> resident_kb();

// Handles one note: lines to daemon.log, and the automatic pause (then `after_pause`).
void handle_note(const TapNote& note, TimeoutWindow& window, Clock::time_point now,
                 const std::function<void()>& after_pause);

// How often the guard runs the tap's health check.
inline constexpr auto HEALTH_EVERY = std::chrono::seconds(1);

// Runs until the channel is closed; `health_check` (when set) runs every HEALTH_EVERY.
void guard_loop(sys::Receiver<TapNote> notes, std::function<void()> after_pause,
                std::function<void()> health_check = nullptr);

// Creates the channel, installs its sender and starts `qm-watch`; false when one was installed.
bool start_guard(std::function<void()> after_pause, std::function<void()> health_check = nullptr);

}  // namespace tapguard
