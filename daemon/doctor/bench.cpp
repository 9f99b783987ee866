#include "daemon/mac/bench.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/sys/channel.h"
#include "daemon/keys/recognise.h"
#include "daemon/base/exit.h"
#include "daemon/base/panic.h"
#include "daemon/config/sample_configs.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/pasteboard.h"
#include "desktop/event.h"
#include "desktop/overlay_panel.h"
#include "desktop/run_loop.h"

namespace mac::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// What the sink tap shares with the trials: the arrival of the first own-marked event after
// arming, under the mutex; the armed flag and the swallowed count beside it.
struct Sink {
  std::mutex mutex;
  std::optional<Clock::time_point> arrival;
  std::atomic<bool> armed{false};
  std::atomic<std::uint64_t> swallowed{0};
};

Sink& sink() {
  static auto* s = new Sink();
  return *s;
}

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

struct Scenario {
  const char* name;
  const char* keys;
  bool overlay;
  bool pastes;
};
constexpr Scenario SCENARIOS[] = {
    {"type 12 chars, overlay on", "kb", true, false},
    {"type 12 chars, overlay off", "kb", false, false},
    {"type 200 chars, overlay off", "kl", false, false},
    {"paste rich (md), overlay off", "kp", false, true},
    {"type 200 chars, overlay on", "kl", true, false},
};

struct Samples {
  std::vector<double> os;
  std::vector<double> in_process;
  std::uint64_t missed = 0;
};

void trial(const Scenario& scenario, Samples& samples) {
  Sink& s = sink();
  const std::int64_t count_before = scenario.pastes ? pasteboard::change_count() : 0;
  post_chord_press(scenario.keys);
  std::this_thread::sleep_for(milliseconds(30));
  {
    std::lock_guard lock(s.mutex);
    s.arrival.reset();
  }
  s.armed.store(true);
  const auto t0 = Clock::now();
  post_chord_release();
  for (;;) {
    std::unique_lock lock(s.mutex);
    if (s.arrival) {
      Clock::time_point arrival = *s.arrival;
      lock.unlock();
      // The firing records its latency right after its first post: give it the time to.
      std::this_thread::sleep_for(milliseconds(60));
      samples.in_process.push_back(static_cast<double>(inject::latency_probe().last_latency_ns.load()) / 1e6);
      samples.os.push_back(ms_between(t0, arrival));
      break;
    }
    lock.unlock();
    if (Clock::now() - t0 > milliseconds(500)) {
      s.armed.store(false);
      ++samples.missed;
      break;
    }
    std::this_thread::sleep_for(microseconds(50));
  }
  // A paste writes the pasteboard and puts the clipboard back later: the next trial waits for that
  // restore, so that no trial's paste lands on another's clipboard.
  if (scenario.pastes) {
    const auto waited = Clock::now();
    while (pasteboard::change_count() < count_before + 2 && Clock::now() - waited < milliseconds(1500))
      std::this_thread::sleep_for(milliseconds(5));
  }
  std::this_thread::sleep_for(milliseconds(40));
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

std::vector<double> collect_overlay_samples(std::uint64_t count) {
  std::vector<double> samples;
  for (std::uint64_t i = 0; i < count; ++i)
    if (auto sample = overlay_probe()) samples.push_back(*sample);
  return samples;
}

void run(std::uint64_t count, const BenchLinks& links) {
  keys::PasteSnapshot users_clipboard = pasteboard::snapshot();
  auto [tx, rx] = sys::oneshot<std::optional<std::string>>();
  try {
    main_::spawn_thread("qm-bench-sink", [tx = std::move(tx)]() mutable { sink_tap_thread(std::move(tx)); }).detach();
  } catch (const std::exception&) {
    std::fputs("failed to spawn thread\n", stderr);
    main_::exit_from_thread(2);
  }
  auto started = rx.recv();
  if (!started || *started) {
    std::string error = started ? **started : started.error();
    std::fputs(fmt::format("bench: {}\n", error).c_str(), stderr);
    main_::exit_from_thread(2);
  }
  std::this_thread::sleep_for(milliseconds(200));

  std::string text(main_::BENCH_CONFIG);
  for (auto at = text.find("LONG"); at != std::string::npos; at = text.find("LONG"))
    text.replace(at, 4, links.long_text);
  if (auto config = state::parse_config_text(text)) links.publish_config(*config);

  std::fputs("release\u2192first key: from the chord's release to the first key of its output (a text or the paste "
             "shortcut; the modifier key-ups before it are not counted)\n",
             stdout);
  for (const Scenario& scenario : SCENARIOS) {
    links.set_overlay(scenario.overlay);
    Samples samples;
    for (std::uint64_t i = 0; i < count; ++i) trial(scenario, samples);
    std::fputs(fmt::format("{:32} release\u2192first key (OS, end-to-end): {} | in-process: {} | missed {}\n",
                           scenario.name, links.stats(samples.os), links.stats(samples.in_process),
                           samples.missed)
                   .c_str(),
               stdout);
    std::fflush(stdout);
  }
  links.set_overlay(true);
  std::fputs(fmt::format("{:32} key\u2192caption drawn: {}\n", "overlay frame",
                         links.stats(collect_overlay_samples(std::min<std::uint64_t>(count, 30))))
                 .c_str(),
             stdout);
  std::fputs(fmt::format("injected events swallowed by bench sink: {}\n", sink().swallowed.load()).c_str(), stdout);
  pasteboard::restore_snapshot(users_clipboard);
  main_::exit_from_thread(0);
}

}  // namespace mac::bench
