#include "daemon/keys/tap_links.h"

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
  return true;
}

TapLinks* tap_links() { return links_slot().load(std::memory_order_acquire); }

}  // namespace mac::app
