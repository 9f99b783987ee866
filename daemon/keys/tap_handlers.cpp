/*
 * Turns each tap event into its effects: it is screened or decided first, and with the chord mutex
 * released again the message is sent, the typed code fed and the run timed. Both shared states are
 * only try-locked, so a busy lock costs an event its effect instead of delaying the system. The
 * links and the pointers in them are tested before use, so events also pass through while nothing
 * is linked.
 */
#include "daemon/keys/tap_handlers.h"

#include <atomic>
#include <mutex>

#include "daemon/keys/recognise.h"
#include "daemon/keys/tap_counters.h"
#include "daemon/keys/tap_links.h"
#include "daemon/keys/typed_feed.h"
#include "daemon/log/send.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/secure_input.h"
#include "daemon/mac/tap_callback.h"

namespace keys {

namespace {

// Whole microseconds, rounded down: 1999 ns gives 1. When b is not later than a the result is 0,
// since the unsigned subtraction would otherwise wrap to a huge time.
std::uint64_t micros_between(::worker::Instant a, ::worker::Instant b) {
  auto ns = [](::worker::Instant t) { return t.secs * 1000000000ull + t.nanos; };
  return ns(b) > ns(a) ? (ns(b) - ns(a)) / 1000 : 0;
}

// Decides under the chord state's try-lock; a busy state lets the event pass untouched.
Verdict decide_locked(const mac::app::TapLinks& links, const TapEvent& event, ::worker::Instant at) {
  bool auto_paused = links.auto_paused && links.auto_paused->load(std::memory_order_relaxed);
  std::unique_lock lock(*links.tap_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    if (links.counters) links.counters->contended.fetch_add(1, std::memory_order_relaxed);
    return busy();
  }
  return decide(*links.tap, event, auto_paused, at);
}

}  // namespace

bool on_tap_event(const TapEvent& tap_event) {
  ::worker::Instant start = mac::inject::now_instant();
  mac::app::TapLinks* links = mac::app::tap_links();
  Verdict verdict;
  // Events settled here never touch the chord mutex, so a disabled tap is enabled again even while
  // the worker holds it.
  if (auto screened = screen(tap_event)) {
    verdict = std::move(*screened);
  } else if (!links || !links->tap_mutex || !links->tap) {
    verdict = busy();
  } else {
    verdict = decide_locked(*links, tap_event, start);
  }
  if (verdict.disabled_why) {
    mac::app::reenable_tap();
    log_::send(log_::Detail{"tap_reenabled", verdict.disabled_why});
    if (links && links->note_disabled) links->note_disabled(verdict.disabled_why);
  }
  if (verdict.message && links) {
    links->worker_tx.send(std::move(*verdict.message));  // a worker that is gone drops it
  }
  if (verdict.typed) on_typed(*verdict.typed);
  std::uint64_t micros = micros_between(start, mac::inject::now_instant());
  if (links && links->counters)
    links->counters->latency[latency_bucket(micros)].fetch_add(1, std::memory_order_relaxed);
  if (micros >= SLOW_CALLBACK_MICROS && links && links->note_slow)
    links->note_slow(kind_name(verdict.kind), micros);
  return verdict.swallow;
}

void on_typed(char32_t code) {
  mac::app::TapLinks* links = mac::app::tap_links();
  if (!links || !links->typed_mutex || !links->typed) return;
  // The lock is held through feed_typed, which relies on it; when the buffer is busy this code is
  // dropped.
  std::unique_lock lock(*links->typed_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  feed_typed(*links->typed, code, mac::app::secure_input_on());
}

void on_tap_started(std::optional<std::string> error) {
  if (mac::app::TapLinks* links = mac::app::tap_links()) {
    links->worker_tx.send(::worker::msg::TapStarted{std::move(error)});
  }
}

}  // namespace keys
