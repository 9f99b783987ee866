/*
 * Overwrites clipboard bytes before their memory is released, both on destruction and when a
 * snapshot is replaced.
 */
#include "daemon/msg/paste_snapshot.h"

#include <sodium.h>

namespace keys {

namespace {

void wipe_string(std::string& s) {
  // clear() alone would leave the bytes in memory, and the compiler may drop a plain memset.
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

}  // namespace

PasteSnapshot& PasteSnapshot::operator=(PasteSnapshot&& other) noexcept {
  if (this != &other) {
    // Moving straight over the old items would free them unwiped.
    wipe();
    items = std::move(other.items);
  }
  return *this;
}

PasteSnapshot::~PasteSnapshot() { wipe(); }

void PasteSnapshot::wipe() {
  for (auto& item : items)
    for (auto& [type, bytes] : item) {
      wipe_string(type);
      wipe_string(bytes);
    }
  items.clear();
}

}  // namespace keys
