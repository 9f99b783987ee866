#include "daemon/mac/tap_callback.h"

#include <atomic>
#include <mutex>

#include "daemon/keys/recognise.h"
#include "daemon/keys/tap_counters.h"
#include "daemon/log/send.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/tap.h"
#include "daemon/keys/tap_links.h"
#include "daemon/mac/typed.h"

namespace mac::app {

namespace {

std::atomic<desktop::TapId> g_tap{0};

std::uint64_t micros_between(::worker::Instant a, ::worker::Instant b) {
  auto ns = [](::worker::Instant t) { return t.secs * 1000000000ull + t.nanos; };
  return ns(b) > ns(a) ? (ns(b) - ns(a)) / 1000 : 0;
}

keys::TapEvent read_event(std::uint32_t type, const desktop::Event& e) {
  bool key = type == keys::EVENT_KEY_DOWN || type == keys::EVENT_KEY_UP;
  return {type, e.flags, key ? e.keycode : std::uint16_t{0}, key && e.autorepeat, e.user_data, e.text};
}

// Decides under the chord state's try-lock; a busy state lets the event pass untouched.
keys::Verdict decide_locked(const TapLinks& links, const keys::TapEvent& event, ::worker::Instant at) {
  bool auto_paused = links.auto_paused && links.auto_paused->load(std::memory_order_relaxed);
  std::unique_lock lock(*links.tap_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    if (links.counters) links.counters->contended.fetch_add(1, std::memory_order_relaxed);
    return keys::busy();
  }
  return keys::decide(*links.tap, event, auto_paused, at);
}

}  // namespace

void publish_tap_handle(desktop::TapId tap) { g_tap.store(tap, std::memory_order_release); }

desktop::TapId tap_handle() { return g_tap.load(std::memory_order_acquire); }

std::optional<desktop::Event> tap_callback(std::uint32_t type, const desktop::Event& event) {
  ::worker::Instant start = inject::now_instant();
  TapLinks* links = tap_links();
  keys::TapEvent tap_event = read_event(type, event);
  keys::Verdict verdict;
  if (auto screened = keys::screen(tap_event)) {
    verdict = std::move(*screened);
  } else if (!links || !links->tap_mutex || !links->tap) {
    verdict = keys::busy();
  } else {
    verdict = decide_locked(*links, tap_event, start);
  }
  if (verdict.disabled_why) {
    if (desktop::TapId tap = tap_handle()) desktop::enable_tap(tap, true);
    log_::send(log_::Detail{"tap_reenabled", verdict.disabled_why});
    if (links && links->note_disabled) links->note_disabled(verdict.disabled_why);
  }
  if (verdict.message && links) {
    links->worker_tx.send(std::move(*verdict.message));  // a worker that is gone drops it
  }
  if (verdict.typed) note_typed(*verdict.typed);
  std::uint64_t micros = micros_between(start, inject::now_instant());
  if (links && links->counters)
    links->counters->latency[keys::latency_bucket(micros)].fetch_add(1, std::memory_order_relaxed);
  if (micros >= keys::SLOW_CALLBACK_MICROS && links && links->note_slow)
    links->note_slow(keys::kind_name(verdict.kind), micros);
  if (verdict.swallow) return std::nullopt;
  return event;
}

}  // namespace mac::app
