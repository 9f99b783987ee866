/*
 * Passes typed codes to the installed on_typed handler and feeds application switches into the
 * same path as a reset code; codes that arrive before the handlers are dropped.
 */
#include "daemon/mac/typed.h"

#include <mutex>

#include "daemon/mac/tap_callback.h"
#include "daemon/msg/key_event.h"
#include "desktop/apps.h"

namespace mac::app {

void note_typed(char32_t code) {
  if (const TapHandlers* handlers = tap_handlers()) handlers->on_typed(code);
}

void observe_activation() {
  static std::once_flag once;
  std::call_once(once, [] { desktop::observe_activation([](const desktop::AppInfo&) { on_app_activated(); }); });
}

void on_app_activated() { note_typed(keys::TYPED_RESET_APP); }

}  // namespace mac::app
