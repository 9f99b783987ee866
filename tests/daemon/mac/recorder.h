// A thread with an active tap at the end of the session taps that records every key event that
// gets that far (after the program's own tap) and lets it through, for the in-process desktop tests.
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text/utf8.h"
#include "desktop/event.h"
#include "desktop/run_loop.h"

namespace testing_keys {

class EventRecorder {
 public:
  EventRecorder() {
    std::promise<desktop::TapId> made;
    thread_ = std::thread([&] {
      loop_ = &desktop::current_run_loop();
      auto mask = desktop::event_mask_bit(desktop::kKeyDown) | desktop::event_mask_bit(desktop::kKeyUp) |
                  desktop::event_mask_bit(desktop::kFlagsChanged);
      desktop::TapId id = desktop::create_tap(desktop::TapLocation::Session, desktop::TapPlacement::Tail,
                                              desktop::TapOptions::Active, mask,
                                              [this](std::uint32_t, const desktop::Event& e) -> std::optional<desktop::Event> {
                                                std::lock_guard lock(mutex_);
                                                events_.push_back(e);
                                                return e;
                                              });
      desktop::add_tap_to_current_run_loop(id);
      desktop::enable_tap(id, true);
      made.set_value(id);
      loop_->run();
    });
    id_ = made.get_future().get();
  }
  ~EventRecorder() {
    desktop::remove_tap(id_);
    loop_->stop();
    thread_.join();
  }
  // Every event recorded so far (after the posted ones were routed), then forgets them.
  std::vector<desktop::Event> take() {
    desktop::flush_events();
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }
  // "v10'ab' ^10" style: down/up, keycode, text, then flags and marker when set.
  static std::string describe(const desktop::Event& e) {
    std::string s = e.type == desktop::kKeyDown ? "v" : e.type == desktop::kKeyUp ? "^" : "f";
    s += std::to_string(e.keycode);
    if (!e.text.empty()) s += "'" + utf8::from_utf16(e.text) + "'";
    if (e.flags) s += " flags=" + std::to_string(e.flags);
    return s;
  }
  std::vector<std::string> take_described() {
    std::vector<std::string> out;
    for (const auto& e : take()) out.push_back(describe(e));
    return out;
  }

 private:
  std::thread thread_;
  desktop::RunLoop* loop_ = nullptr;
  desktop::TapId id_ = 0;
  std::mutex mutex_;
  std::vector<desktop::Event> events_;
};

}  // namespace testing_keys
