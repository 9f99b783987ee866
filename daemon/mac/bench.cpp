#include "daemon/mac/bench.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/sys/channel.h"
#include "daemon/msg/key_event.h"
#include "desktop/event.h"
#include "desktop/overlay_panel.h"
#include "desktop/run_loop.h"

namespace mac::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The daemon lets go of the modifiers still held (their key-ups) before it types or pastes: the
// trial's clock stops at the first key of the output itself, the key-down of a text or a shortcut.
bool output_key(std::uint32_t type, const desktop::Event& event) {
  constexpr std::uint16_t FIRST_MODIFIER = 54, LAST_MODIFIER = 63;  // right command .. function
  return type == desktop::kKeyDown && (event.keycode < FIRST_MODIFIER || event.keycode > LAST_MODIFIER);
}

std::optional<desktop::Event> sink_callback(std::uint32_t type, const desktop::Event& event) {
  if (type == desktop::kTapDisabledByTimeout || type == desktop::kTapDisabledByUserInput) return event;
  if (event.user_data == BENCH_EVENT_MARKER) return std::nullopt;
  if (event.user_data != keys::OWN_EVENT_MARKER) return event;
  Sink& s = sink();
  if (output_key(type, event) && s.armed.load(std::memory_order_relaxed) && s.armed.exchange(false)) {
    auto now = Clock::now();
    std::lock_guard lock(s.mutex);
    s.arrival = now;
  }
  s.swallowed.fetch_add(1, std::memory_order_relaxed);
  return std::nullopt;
}

// One key-to-caption sample, none after a time-out: the time from a chord key to the next paint
// of the overlay panel.
std::optional<double> overlay_probe() {
  const std::size_t paints_before = desktop::overlay_paints().size();
  const auto t = Clock::now();
  post_chord_press("t");  // key code 17: the daemon previews the chord
  std::optional<double> sample;
  while (Clock::now() - t < milliseconds(200)) {
    if (desktop::overlay_paints().size() > paints_before) {
      sample = ms_between(t, Clock::now());
      break;
    }
    std::this_thread::sleep_for(microseconds(100));
  }
  post_chord_release();
  std::this_thread::sleep_for(milliseconds(80));
  return sample;
}

}  // namespace

Sink& sink() {
  static auto* s = new Sink();
  return *s;
}

void sink_tap_thread(sys::OneshotSender<std::optional<std::string>> started) {
  const std::uint64_t mask = desktop::event_mask_bit(desktop::kKeyDown) | desktop::event_mask_bit(desktop::kKeyUp) |
                             desktop::event_mask_bit(desktop::kFlagsChanged);
  desktop::TapId tap = desktop::create_tap(desktop::TapLocation::Session, desktop::TapPlacement::Tail,
                                           desktop::TapOptions::Active, mask, sink_callback);
  if (tap == 0) {
    std::move(started).send(std::string("no keyboard access for the bench"));
    return;
  }
  desktop::add_tap_to_current_run_loop(tap);
  desktop::enable_tap(tap, true);
  std::move(started).send(std::nullopt);
  desktop::current_run_loop().run();
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return to < from ? 0.0 : std::chrono::duration<double, std::milli>(to - from).count();
}

std::vector<double> collect_overlay_samples(std::uint64_t count) {
  std::vector<double> samples;
  for (std::uint64_t i = 0; i < count; ++i)
    if (auto sample = overlay_probe()) samples.push_back(*sample);
  return samples;
}

}  // namespace mac::bench
