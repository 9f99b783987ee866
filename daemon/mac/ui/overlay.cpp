// The overlay panel on the desktop: the paint job that shows the newest queued message, its hiding
// after the message's delay, and the `qm-caret` thread that reads the caret position ahead of time
// so that neither the worker nor the main thread ever waits for the front application.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/text/utf8.h"
#include "daemon/mac/ui.h"
#include "daemon/ui/overlay_look.h"
#include "daemon/ui/overlay_place.h"
#include "daemon/ui/timer.h"
#include "desktop/accessibility.h"
#include "desktop/overlay_panel.h"
#include "desktop/run_loop.h"

namespace mac::ui {
namespace {

using Clock = std::chrono::steady_clock;

// The number of the message the panel shows; a hide for an older number comes too late.
std::atomic<std::uint64_t> overlay_generation{0};

struct CaretCache {
  std::mutex mutex;
  std::optional<overlay::CaretReading> reading;
};
CaretCache& caret_cache() {
  static auto* cache = new CaretCache();
  return *cache;
}

struct CaretRequests {
  std::mutex mutex;
  std::optional<sys::Sender<bool>> sender;
};
CaretRequests& caret_requests() {
  static auto* requests = new CaretRequests();
  return *requests;
}

constexpr double AX_TIMEOUT_S = 0.05;

std::optional<overlay::CaretReading> read_caret() {
  desktop::AxValue focused, range, bounds;
  if (desktop::ax_copy_attribute(desktop::ax_system_wide(), "AXFocusedUIElement", AX_TIMEOUT_S, &focused) !=
          desktop::kAxSuccess ||
      focused.kind != desktop::AxValue::Kind::Element)
    return std::nullopt;
  if (desktop::ax_copy_attribute(focused.element, "AXSelectedTextRange", AX_TIMEOUT_S, &range) !=
          desktop::kAxSuccess ||
      range.kind != desktop::AxValue::Kind::Range)
    return std::nullopt;
  if (desktop::ax_copy_parameterized_attribute(focused.element, "AXBoundsForRange", range.range, AX_TIMEOUT_S,
                                               &bounds) != desktop::kAxSuccess ||
      bounds.kind != desktop::AxValue::Kind::Rect || !(bounds.rect.height > 0))
    return std::nullopt;
  return overlay::CaretReading{bounds.rect.x, bounds.rect.y, bounds.rect.height, Clock::now()};
}

void caret_thread(sys::Receiver<bool> requests) {
  pthread_setname_np(pthread_self(), "qm-caret");
  while (requests.recv()) {
    // A burst of requests costs one reading.
    while (requests.try_recv()) {
    }
    std::optional<overlay::CaretReading> reading = read_caret();
    std::lock_guard lock(caret_cache().mutex);
    caret_cache().reading = reading;  // a failed reading clears it: the screen position is used
  }
}

void hide_overlay(std::uint64_t number) {
  if (overlay_generation.load() == number) desktop::overlay_hide();
}

overlay::Screens screens_now() {
  overlay::Screens screens;
  std::vector<desktop::Rect> frames = desktop::screens();
  if (!frames.empty()) screens.primary_height = frames.front().height;
  if (auto visible = desktop::main_screen_visible_frame(frames))
    screens.main_visible = overlay::Frame{visible->x, visible->y, visible->width, visible->height};
  return screens;
}

void paint_overlay() {
  std::optional<overlay::OverlayMsg> message = daemon_links().take_overlay();
  if (!message) return;
  std::uint64_t number = overlay_generation.fetch_add(1) + 1;
  std::optional<overlay::Look> look = overlay::look(*message, daemon_links().super_symbols());
  if (!look) {
    desktop::overlay_hide();
    return;
  }
  double label_width = desktop::measure_text(utf8::to_utf16(look->text));
  overlay::Frame size = overlay::panel_size(label_width, 16);
  std::optional<overlay::CaretReading> caret;
  {
    std::lock_guard lock(caret_cache().mutex);
    caret = caret_cache().reading;
  }
  overlay::Frame frame = overlay::place(size, caret, Clock::now(), screens_now());
  desktop::overlay_paint({look->text, overlay::hex(look->colours.text), overlay::hex(look->colours.fill),
                          desktop::Rect{frame.x, frame.y, frame.width, frame.height}});
  if (look->hide_after_ms > 0) {
    ::ui::after(std::chrono::milliseconds(look->hide_after_ms),
                [number] { desktop::post_main([number] { hide_overlay(number); }); });
  }
}

}  // namespace

void post_overlay_paint() { desktop::post_main(paint_overlay); }

void request_caret() {
  CaretRequests& requests = caret_requests();
  std::lock_guard lock(requests.mutex);
  if (!requests.sender) {
    auto [tx, rx] = sys::channel<bool>();
    std::thread(caret_thread, std::move(rx)).detach();
    requests.sender = std::move(tx);
  }
  requests.sender->send(true);
}

}  // namespace mac::ui
