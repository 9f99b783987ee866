/*
 * Keeps the tap's handle and the handlers in two atomics, so the callback reads them without a
 * lock while other threads publish them. Each event is reduced to a TapEvent and given to
 * on_event, whose answer decides whether it is passed on.
 */
#include "daemon/mac/tap_callback.h"

#include <atomic>

namespace mac::app {

namespace {

std::atomic<desktop::TapId> g_tap{0};
std::atomic<const TapHandlers*> g_handlers{nullptr};

keys::TapEvent read_event(std::uint32_t type, const desktop::Event& e) {
  // Only key-down and key-up carry a keycode and autorepeat; other types get 0 and false.
  bool key = type == keys::EVENT_KEY_DOWN || type == keys::EVENT_KEY_UP;
  return {type, e.flags, key ? e.keycode : std::uint16_t{0}, key && e.autorepeat, e.user_data, e.text};
}

}  // namespace

void publish_tap_handle(desktop::TapId tap) { g_tap.store(tap, std::memory_order_release); }

desktop::TapId tap_handle() { return g_tap.load(std::memory_order_acquire); }

void reenable_tap() {
  if (desktop::TapId tap = tap_handle()) desktop::enable_tap(tap, true);
}

void set_tap_handlers(const TapHandlers& handlers) {
  const TapHandlers* expected = nullptr;
  auto* fresh = new TapHandlers(handlers);  // lives for the process
  // A later call loses the exchange and frees its own copy, so pointers already returned by
  // tap_handlers() stay valid.
  if (!g_handlers.compare_exchange_strong(expected, fresh)) delete fresh;
}

const TapHandlers* tap_handlers() { return g_handlers.load(std::memory_order_acquire); }

std::optional<desktop::Event> tap_callback(std::uint32_t type, const desktop::Event& event) {
  const TapHandlers* handlers = tap_handlers();
  if (handlers && handlers->on_event(read_event(type, event))) return std::nullopt;
  return event;
}

}  // namespace mac::app
