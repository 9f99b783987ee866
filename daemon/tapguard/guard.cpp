/*
 * Runs a loop that waits for tap notes until the next timed job is due, so one thread handles
 * notes, health checks and hourly memory reports without locks of its own. Time-out notes go
 * through a sliding window; when it fills, the shared pause flag is raised. The resume counter
 * tells the window that the user has resumed and older time-outs no longer count.
 */
#include "daemon/tapguard/guard.h"

#include <fmt/format.h>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unistd.h>

#include "core/sys/file.h"
#include "daemon/log/text_log.h"
#include "daemon/base/panic.h"
#include "daemon/tapguard/counters.h"

namespace tapguard {
namespace {

constexpr auto WINDOW = std::chrono::seconds(60);
constexpr std::size_t TIMEOUTS_TO_PAUSE = 3;
constexpr auto REPORT_EVERY = std::chrono::hours(1);

}  // namespace

// Times must arrive in ascending order, since only the front is checked for age. Time-outs at 0,
// 30 and 60 s give true, because an age of exactly 60 s still counts; at 0, 30 and 61 s the first
// is dropped and the answer is false. The window is not emptied on true, so a further time-out
// soon after gives true again.
bool TimeoutWindow::note_timeout(Clock::time_point now, std::uint64_t resume_count) {
  if (resume_count != seen_resumes_) {
    seen_resumes_ = resume_count;
    times_.clear();
  }
  times_.push_back(now);
  while (!times_.empty() && now - times_.front() > WINDOW) times_.pop_front();
  return times_.size() >= TIMEOUTS_TO_PAUSE;
}

std::string slow_detail(const char* kind, std::uint64_t micros) {
  // The remainder is padded to three digits: 5007 µs gives "ms=5.007".
  return fmt::format("kind={} ms={}.{:03}", kind, micros / 1000, micros % 1000);
}

// The counters are read one by one while the tap may be counting, so the line is not an exact
// snapshot of one moment.
std::string rss_detail(std::optional<std::uint64_t> rss_kb) {
  std::string buckets;
  for (std::size_t i = 0; i < latency_buckets.size(); ++i) {
    if (i) buckets += ", ";
    buckets += std::to_string(latency_buckets[i].load(std::memory_order_relaxed));
  }
  return fmt::format("kb={} contended={} hist_us<100,500,1k,5k,20k,100k,1M,inf=[{}]",
                     rss_kb ? std::to_string(*rss_kb) : "unknown",
                     contended_count.load(std::memory_order_relaxed), buckets);
}

std::optional<std::uint64_t> resident_kb() {
  auto statm = sys::read_file("/proc/self/statm", 4096);
  if (!statm) return std::nullopt;
  std::uint64_t size = 0, resident = 0;
  if (std::sscanf(statm->c_str(), "%" SCNu64 " %" SCNu64, &size, &resident) != 2) return std::nullopt;
  long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return std::nullopt;
  // The file counts pages: 2500 pages of 4096 bytes give 10000 KiB.
  return resident * static_cast<std::uint64_t>(page) / 1024;
}

void handle_note(const TapNote& note, TimeoutWindow& window, Clock::time_point now,
                 const std::function<void()>& after_pause) {
  if (const auto* slow = std::get_if<Slow>(&note)) {
    log_::append_text("slow_callback", slow_detail(slow->kind, slow->micros));
    return;
  }
  const auto& disabled = std::get<Disabled>(note);
  log_::append_text("tap_disabled", fmt::format("why={}", disabled.why));
  log_::append_text("tap_reenabled", "");
  // Compared as text, not as a pointer. Other reasons are logged but do not count towards a pause.
  if (std::string_view(disabled.why) != "timeout") return;
  // The time-out is recorded first, even while already paused; the exchange then lets only the
  // change from running to paused log and call `after_pause`.
  if (window.note_timeout(now, resume_count.load()) && !auto_paused.exchange(true)) {
    log_::append_text("auto_pause", fmt::format("{} tap timeouts within {}s", TIMEOUTS_TO_PAUSE, WINDOW.count()));
    if (after_pause) after_pause();
  }
}

void guard_loop(sys::Receiver<TapNote> notes, std::function<void()> after_pause, std::function<void()> health_check) {
  TimeoutWindow window(resume_count.load());
  // Due at once, so the first report is written at start; the first health check waits one
  // interval.
  Clock::time_point next_report = sys::now();
  Clock::time_point next_health = sys::now() + HEALTH_EVERY;
  for (;;) {
    // Due jobs are checked before each wait, so a steady stream of notes cannot hold them back.
    // The next time counts from now, so a late job does not cause a burst of repeats.
    if (sys::now() >= next_report) {
      log_::append_text("rss", rss_detail(resident_kb()));
      next_report = sys::now() + REPORT_EVERY;
    }
    if (health_check && sys::now() >= next_health) {
      health_check();
      next_health = sys::now() + HEALTH_EVERY;
    }
    // Without a health check `next_health` never moves on; waiting for it would soon make the loop
    // spin.
    Clock::time_point wake = health_check ? std::min(next_report, next_health) : next_report;
    auto note = notes.recv_until(wake);
    if (!note) {
      if (note.error() == sys::RecvTimeout::Closed) return;
      continue;
    }
    handle_note(*note, window, sys::now(), after_pause);
  }
}

// The sender is installed before the thread starts, so a refused second call leaves no thread
// behind. The detached thread ends when the channel closes.
bool start_guard(std::function<void()> after_pause, std::function<void()> health_check) {
  auto [tx, rx] = sys::bounded<TapNote>(NOTES_CAPACITY);
  if (!install_notes(std::move(tx))) return false;
  // The lambda's captures are const; going through a pointer still lets the receiver be moved out.
  auto receiver = std::make_shared<sys::Receiver<TapNote>>(std::move(rx));
  main_::spawn_thread("qm-tap-guard", [receiver, after_pause, health_check] {
    guard_loop(std::move(*receiver), after_pause, health_check);
  }).detach();
  return true;
}

}  // namespace tapguard
