/*
 * Holds one process-wide pointer to a heap copy of the links, published by compare-and-exchange
 * and read without a lock.
 */
#include <atomic>

#include "daemon/mac/ui.h"

namespace mac::ui {
namespace {

std::atomic<const DaemonLinks*>& links_slot() {
  static std::atomic<const DaemonLinks*> slot{nullptr};
  return slot;
}

}  // namespace

void link_daemon(const DaemonLinks& links) {
  const DaemonLinks* expected = nullptr;
  auto* fresh = new DaemonLinks(links);  // lives for the process
  if (!links_slot().compare_exchange_strong(expected, fresh)) delete fresh;
}

const DaemonLinks& daemon_links() {
  // No entry may be called before link_daemon(): this fallback's function pointers are null.
  static const DaemonLinks none;
  const DaemonLinks* links = links_slot().load(std::memory_order_acquire);
  return links ? *links : none;
}

}  // namespace mac::ui
