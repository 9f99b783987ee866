#include "daemon/mac/typed.h"

#include <mutex>

#include "daemon/keys/typed_feed.h"
#include "daemon/keys/tap_links.h"
#include "desktop/apps.h"
#include "desktop/system.h"

namespace mac::app {

void note_typed(char32_t code) {
  TapLinks* links = tap_links();
  if (!links || !links->typed_mutex || !links->typed) return;
  std::unique_lock lock(*links->typed_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  keys::feed_typed(*links->typed, code, desktop::secure_input_enabled());
}

void observe_activation() {
  static std::once_flag once;
  std::call_once(once, [] { desktop::observe_activation([](const desktop::AppInfo&) { on_app_activated(); }); });
}

void on_app_activated() { note_typed(keys::TYPED_RESET_APP); }

}  // namespace mac::app
