#include "daemon/mac/selftest_window.h"

#include "core/text/markup.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/msg/paste_types.h"
#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/event.h"
#include "desktop/run_loop.h"

namespace mac::selftest {
namespace {

// The window, touched only on the main thread.
int window_id = 0;

// The Edit menu's Paste of a rich text view: the HTML flavour as the view renders it, else the
// plain text.
void paste() {
  keys::PasteSnapshot board = pasteboard::snapshot();
  for (const auto& item : board.items)
    for (const auto& [type, bytes] : item)
      if (type == keys::TYPE_HTML) {
        desktop::insert_window_text(window_id, markup::plain_text(bytes));
        return;
      }
  desktop::paste_into_window(window_id);
}

// Main thread: the view's text, emptied first when asked.
WindowLook look(bool clear) {
  if (clear) desktop::set_window_text(window_id, "");
  desktop::AppInfo me = desktop::own_app();
  auto focused = desktop::focused_window(me.pid, 50);
  bool key = desktop::is_active() && focused && focused->id == window_id;
  return {key, desktop::window_text(window_id).value_or("")};
}

}  // namespace

void open_window() {
  desktop::broker::connect();
  desktop::set_activation_policy(desktop::ActivationPolicy::Regular);
  window_id = desktop::create_own_window("quillmar selftest");
  desktop::set_key_equivalent(u'v', desktop::kFlagCommand, paste);
  desktop::make_key_window(window_id);
  desktop::activate_ignoring_other_apps();
}

WindowLook read_window(bool clear) {
  WindowLook seen;
  desktop::post_main_and_wait([&] { seen = look(clear); });
  return seen;
}

void run_loop() { desktop::run_application_loop(); }

}  // namespace mac::selftest
