// Everything the general pasteboard held at one moment, taken before the program writes there and
// written back afterwards. The user's clipboard may hold anything, passwords included, so a
// snapshot overwrites its bytes when it is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace keys {

struct PasteSnapshot {
  // Items in order, each its (type, bytes) pairs in order; types without data are left out.
  std::vector<std::vector<std::pair<std::string, std::string>>> items;

  PasteSnapshot() = default;
  PasteSnapshot(const PasteSnapshot&) = delete;
  PasteSnapshot& operator=(const PasteSnapshot&) = delete;
  PasteSnapshot(PasteSnapshot&&) noexcept = default;
  PasteSnapshot& operator=(PasteSnapshot&& other) noexcept;
  ~PasteSnapshot();

  // Overwrites and drops every item.
  void wipe();
};

// A snapshot parked with the pasteboard's change count read just before it was taken.
struct ParkedSnapshot {
  std::int64_t count = 0;
  PasteSnapshot snapshot;
};

}  // namespace keys
