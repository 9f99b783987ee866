/*
 * Keeps one process-wide sender behind an atomic pointer, which posting reads with a single load.
 */
#include "daemon/tapguard/note.h"

#include <atomic>

namespace tapguard {
namespace {

std::atomic<sys::Sender<TapNote>*> notes{nullptr};  // never freed

}  // namespace

bool install_notes(sys::Sender<TapNote> sender) {
  auto* fresh = new sys::Sender<TapNote>(std::move(sender));
  sys::Sender<TapNote>* expected = nullptr;
  // Only the first exchange finds null; a later call deletes its own copy.
  if (notes.compare_exchange_strong(expected, fresh)) return true;
  delete fresh;
  return false;
}

void post_tap_note(TapNote note) {
  if (auto* sender = notes.load(std::memory_order_acquire)) sender->try_send(note);
}

}  // namespace tapguard
