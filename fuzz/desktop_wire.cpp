// Any bytes as what a process sends the desktop broker: the framing (binary frames, bounds, refusals),
// the bounded JSON parser, every structure's decoder and every request handler of a connection must
// answer or refuse without crashing. The same bytes as one JSON text go through each decoder.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "desktop/apps.h"
#include "desktop/broker/server.h"
#include "desktop/broker/wire.h"
#include "desktop/overlay_panel.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"

namespace {

using namespace desktop;

// Requests left out: those that wait for a person (dialogs), and those that only pile up state
// the desktop keeps for the life of a session (queued answers, observers, labels and buttons by
// window id, response times by process), which would grow without end across millions of inputs.
bool skipped(const std::string& op) {
  static const auto* ops = new std::set<std::string>{
      "run_alert",         "run_open_panel",   "flush_events",     "queue_alert_answer", "queue_open_panel_answer",
      "observe_activation", "set_window_labels", "window_labels",   "add_window_button",  "window_buttons",
      "set_app_response_ms"};
  return ops->count(op) > 0;
}

template <class F>
void try_decode(const wire::Json& j, F from) {
  try {
    (void)from(j);
  } catch (const wire::DecodeError&) {
  }
}

// Back to an empty desktop, so that one input's windows and paints do not pile up under the next.
void reset() {
  for (auto p : {Permission::Accessibility, Permission::ListenEvent, Permission::PostEvent, Permission::ScreenCapture})
    set_permission(p, true);
  set_secure_input(std::nullopt);
  set_screen_locked(false);
  set_tap_timeout_ms(1000);
  for (const auto& app : running_apps()) unregister_app(app.pid);
  for (const auto& window : all_windows()) close_window(window.id);
  overlay_clear_paints();
  pasteboard_clear();
  main_loop().pump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto j = wire::parse(bytes)) {
    wire::Blobs blobs{"x", "", "\xff"};
    try_decode(*j, wire::event_from);
    try_decode(*j, wire::app_from);
    try_decode(*j, wire::window_from);
    try_decode(*j, wire::element_from);
    try_decode(*j, [&](const wire::Json& v) { return wire::items_from(v, blobs); });
    try_decode(*j, wire::menu_item_from);
    try_decode(*j, wire::paint_from);
    try_decode(*j, wire::alert_from);
    try_decode(*j, wire::rect_from);
  }
  broker::serve_stream(4242, bytes, skipped);
  reset();
  return 0;
}
