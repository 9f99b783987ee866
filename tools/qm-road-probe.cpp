// Measures the road of a chord across processes: joins the shared desktop of $QUILLMAR_DESKTOP
// (where `quillmar-daemon run` already listens), opens a window, and N times holds super, types
// KEYS and releases, timing the release to the first key event that reaches the window. Prints
// one latency in microseconds a line, or "miss" for a round whose output did not arrive.
//   qm-road-probe KEYS EXPECTED N
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/event.h"
#include "desktop/keyboard.h"
#include "desktop/keymap.h"
#include "desktop/run_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_mutex;
std::optional<Clock::time_point> g_first;  // the first posted key seen since the last release

// An active tap at the end of the session: the desktop waits for it before it delivers, so it sees
// each key as it reaches the application, after the daemon's tap.
void start_watch_tap() {
  std::promise<void> made;
  std::thread([&made] {
    auto id = desktop::create_tap(desktop::TapLocation::Session, desktop::TapPlacement::Tail,
                                  desktop::TapOptions::Active, desktop::event_mask_bit(desktop::kKeyDown),
                                  [](std::uint32_t, const desktop::Event& e) -> std::optional<desktop::Event> {
                                    auto now = Clock::now();
                                    std::lock_guard lock(g_mutex);
                                    if (!g_first && !e.text.empty()) g_first = now;
                                    return e;
                                  });
    desktop::add_tap_to_current_run_loop(id);
    desktop::enable_tap(id, true);
    made.set_value();
    desktop::current_run_loop().run();
  }).detach();
  made.get_future().wait();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qm-road-probe KEYS EXPECTED N\n");
    return 2;
  }
  std::string keys = argv[1], expected = argv[2];
  int rounds = std::atoi(argv[3]);
  if (!desktop::broker::connect()) {
    std::fprintf(stderr, "qm-road-probe: no desktop broker\n");
    return 1;
  }
  start_watch_tap();
  int window = desktop::open_window({"com.apple.TextEdit", "", "Probe", "", "", ""});
  constexpr std::uint64_t SUPER = desktop::kFlagCommand | desktop::kFlagAlternate;
  for (int i = 0; i < rounds; ++i) {
    desktop::set_window_text(window, "");
    desktop::hold_flags(SUPER);
    for (char c : keys) {
      auto stroke = desktop::key_for(static_cast<char32_t>(c));
      desktop::press_hardware_key(stroke->keycode, true);
      desktop::press_hardware_key(stroke->keycode, false);
    }
    // A person holds super a moment after the last key: the chord start's work is done by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
      std::lock_guard lock(g_mutex);
      g_first.reset();
    }
    auto released = Clock::now();
    desktop::hold_flags(0);
    auto until = released + std::chrono::seconds(5);
    while (desktop::window_text(window).value_or("") != expected && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::optional<Clock::time_point> first;
    {
      std::lock_guard lock(g_mutex);
      first = g_first;
    }
    if (!first || desktop::window_text(window).value_or("") != expected) {
      std::printf("miss\n");
    } else {
      std::printf("%.1f\n", std::chrono::duration<double, std::micro>(*first - released).count());
    }
    std::fflush(stdout);
    // Lets the daemon finish with this chord (its log record) before the next begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  desktop::close_window(window);
  return 0;
}
