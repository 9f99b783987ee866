// A stand-in for another process on the shared desktop, for cross-process tests.
//   desktop_probe swallow CHARS   an active session tap that swallows key events typing one of CHARS
//   desktop_probe window TITLE    a window that reads its keys itself and keeps what they typed
//   desktop_probe own TITLE       a window of the process's own application, brought to the front
//   desktop_probe menu LABEL      a status item with one menu item and a black template image, and
//                                 an overlay paint
//   desktop_probe watch MASK      an active session tap for the events of MASK (decimal) that prints
//                                 each as "TYPE FLAGS KEYCODE TEXT SECURE" (SECURE: 1 while Secure
//                                 Input is on, as this process knows it without asking the broker)
//   desktop_probe which -         connects when a broker answers (as the daemon does) and prints
//                                 "shared" or "own" and the line saying which desktop, then ends
//   desktop_probe slow MS         an active session tap that takes MS to answer each key-down; prints
//                                 "key" for each and "disabled by timeout" for the notice
//   desktop_probe latency N       an active session tap that prints, for each of the next N key-downs,
//                                 the nanoseconds since the monotonic time in its user data
// Each prints "ready" (a window: "ready ID", an own window "ready ID ACTIVE", a tap "ready TAP") once set up, then
// serves until killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "core/text/utf8.h"
#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/event.h"
#include "desktop/overlay_panel.h"
#include "desktop/run_loop.h"
#include "desktop/status_item.h"
#include "desktop/system.h"

using namespace desktop;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string mode = argv[1], arg = argv[2];
  if (mode == "which") {
    std::puts(broker::connect() ? "shared" : "own");
    std::puts(broker::which_desktop().c_str());
    return 0;
  }
  broker::connect(broker::Need::Required);
  if (mode == "swallow") {
    std::u16string chars = utf8::to_utf16(arg);
    std::thread([chars] {
      TapId tap = create_tap(TapLocation::Session, TapPlacement::Head, TapOptions::Active,
                             event_mask_bit(kKeyDown) | event_mask_bit(kKeyUp),
                             [chars](std::uint32_t, const Event& e) -> std::optional<Event> {
                               if (e.text.size() == 1 && chars.find(e.text[0]) != std::u16string::npos) return std::nullopt;
                               return e;
                             });
      add_tap_to_current_run_loop(tap);
      enable_tap(tap, true);
      std::puts("ready");
      std::fflush(stdout);
      current_run_loop().run();
    }).detach();
  } else if (mode == "window") {
    int id = open_window({"com.example.probe", "Probe", arg, "", "", ""});
    auto* kept = new std::string();
    set_window_key_handler(id, [id, kept](const Event& e) {
      if (e.type != kKeyDown) return;
      *kept += utf8::from_utf16(e.text);
      set_window_text(id, *kept);
    });
    std::printf("ready %d\n", id);
    std::fflush(stdout);
  } else if (mode == "own") {
    int id = create_own_window(arg);
    activate_ignoring_other_apps();
    std::printf("ready %d %d\n", id, is_active() ? 1 : 0);
    std::fflush(stdout);
  } else if (mode == "watch") {
    std::uint64_t mask = std::stoull(arg);
    std::thread([mask] {
      TapId tap = create_tap(TapLocation::Session, TapPlacement::Head, TapOptions::Active, mask,
                             [](std::uint32_t type, const Event& e) -> std::optional<Event> {
                               std::printf("%u %llu %u %s %d\n", type, static_cast<unsigned long long>(e.flags), e.keycode,
                                           e.text.empty() ? "-" : utf8::from_utf16(e.text).c_str(), secure_input_enabled() ? 1 : 0);
                               std::fflush(stdout);
                               return e;
                             });
      add_tap_to_current_run_loop(tap);
      enable_tap(tap, true);
      std::printf("ready %llu\n", static_cast<unsigned long long>(tap));
      std::fflush(stdout);
      current_run_loop().run();
    }).detach();
  } else if (mode == "menu") {
    status_item_create();
    status_item_set_menu({MenuItem{"quit", arg}});
    std::string dot(36 * 36 * 4, '\0');
    for (std::size_t i = 3; i < dot.size(); i += 4) dot[i] = '\xff';  // opaque black
    status_item_set_image({36, 36, dot, true});
    overlay_paint({arg, "#ffffff", "#141414e0", {0, 0, 100, 30}});
    std::puts("ready");
    std::fflush(stdout);
  } else if (mode == "slow") {
    int ms = std::atoi(arg.c_str());
    std::thread([ms] {
      TapId tap = create_tap(TapLocation::Session, TapPlacement::Head, TapOptions::Active,
                             event_mask_bit(kKeyDown) | event_mask_bit(kKeyUp),
                             [ms](std::uint32_t type, const Event& e) -> std::optional<Event> {
                               if (type == kTapDisabledByTimeout) std::puts("disabled by timeout");
                               if (type == kKeyDown) std::puts("key");
                               std::fflush(stdout);
                               if (type == kKeyDown) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                               return e;
                             });
      add_tap_to_current_run_loop(tap);
      enable_tap(tap, true);
      std::puts("ready");
      std::fflush(stdout);
      current_run_loop().run();
    }).detach();
  } else if (mode == "latency") {
    long count = std::atol(arg.c_str());
    std::thread([count] {
      TapId tap = create_tap(TapLocation::Session, TapPlacement::Head, TapOptions::Active,
                             event_mask_bit(kKeyDown) | event_mask_bit(kKeyUp),
                             [count, seen = 0L](std::uint32_t type, const Event& e) mutable -> std::optional<Event> {
                               if (type != kKeyDown || e.user_data == 0) return e;
                               auto now = std::chrono::steady_clock::now().time_since_epoch();
                               long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - e.user_data;
                               std::printf("%lld\n", ns);
                               std::fflush(stdout);
                               if (++seen == count) ::_exit(0);  // stdout was flushed above
                               return e;
                             });
      add_tap_to_current_run_loop(tap);
      enable_tap(tap, true);
      std::puts("ready");
      std::fflush(stdout);
      current_run_loop().run();
    }).detach();
  } else {
    return 2;
  }
  run_application_loop();
}
