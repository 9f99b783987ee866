/*
 * Publishes the links through an atomic pointer and then installs the tap's handlers, in that
 * order, so a handler called at once already finds them. The mutex lets just one of several
 * simultaneous first calls win.
 */
#include "daemon/keys/tap_links.h"

#include "daemon/keys/tap_handlers.h"
#include "daemon/mac/tap_callback.h"

namespace mac::app {

namespace {

std::atomic<TapLinks*>& links_slot() {
  static std::atomic<TapLinks*> slot{nullptr};
  return slot;
}

}  // namespace

bool set_tap_links(TapLinks links) {
  static auto* m = new std::mutex();
  std::lock_guard lock(*m);
  if (links_slot().load()) return false;
  links_slot().store(new TapLinks(std::move(links)));  // lives for the process
  set_tap_handlers({keys::on_tap_event, keys::on_typed, keys::on_tap_started});
  return true;
}

TapLinks* tap_links() { return links_slot().load(std::memory_order_acquire); }

}  // namespace mac::app
