/*
 * Keeps chords in one contiguous vector, in insertion order, and finds them through a separate
 * hash table of slots. A slot holds an entry's position plus one, with 0 for free, and the entry's
 * hash. Inserting grows the table before probing, so a free slot always ends the search.
 */
#include "core/config/chord_map.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace config {

ChordMap::ChordMap(const ChordMap& other) : slots_(other.slots_) {
  // A pair with a const key cannot be copy-assigned, so the chords are copied one by one.
  entries_.reserve(other.entries_.capacity());
  for (const value_type& entry : other.entries_) entries_.emplace_back(entry.first, entry.second);
}

ChordMap& ChordMap::operator=(const ChordMap& other) {
  if (this != &other) {
    // Copying first leaves this map unchanged if the copy throws.
    ChordMap copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::uint32_t ChordMap::hash_of(std::string_view keys) {
  auto hash = std::hash<std::string_view>{}(keys);
  // Folds the upper half of the 64-bit hash into the 32 bits kept.
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::size_t ChordMap::slot_of(std::string_view keys, std::uint32_t hash) const {
  // Masking needs a power-of-two size above zero, hence the callers' checks for an empty table. In
  // 16 slots, hash 18 starts at slot 2 and tries 3 next if another key is there.
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entry == 0 || (slot.hash == hash && entries_[slot.entry - 1].first == keys)) return at;
  }
}

void ChordMap::rebuild_index(std::size_t capacity) {
  // At most half full: probe runs stay short.
  std::size_t size = 16;
  while (size < capacity * 2) size *= 2;
  // A capacity of 100 gives 256 slots, the first doubling of 16 that reaches 200. Entries stay
  // where they are; only slots are refilled.
  slots_.assign(size, Slot{});
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::uint32_t hash = hash_of(entries_[i].first);
    slots_[slot_of(entries_[i].first, hash)] = Slot{static_cast<std::uint32_t>(i + 1), hash};
  }
}

void ChordMap::reserve(std::size_t count) {
  if (count > entries_.capacity()) entries_.reserve(count);
  if (count * 2 > slots_.size()) rebuild_index(count);
}

void ChordMap::insert_or_assign(std::string keys, Chord chord) {
  // With 8 entries in 16 slots, 18 exceeds 16 and the table grows to 32. This precedes taking the
  // slot reference, which a rebuild would invalidate.
  if ((entries_.size() + 1) * 2 > slots_.size()) rebuild_index(std::max<std::size_t>(16, entries_.size() * 2));
  std::uint32_t hash = hash_of(keys);
  Slot& slot = slots_[slot_of(keys, hash)];
  if (slot.entry != 0) {
    entries_[slot.entry - 1].second = std::move(chord);
    return;
  }
  entries_.emplace_back(std::move(keys), std::move(chord));
  slot = Slot{static_cast<std::uint32_t>(entries_.size()), hash};
}

ChordMap::iterator ChordMap::find(std::string_view keys) {
  if (slots_.empty()) return end();
  const Slot& slot = slots_[slot_of(keys, hash_of(keys))];
  // Iterators are plain pointers into the vector, so an insertion that regrows it invalidates
  // them.
  return slot.entry == 0 ? end() : entries_.data() + (slot.entry - 1);
}

ChordMap::const_iterator ChordMap::find(std::string_view keys) const {
  if (slots_.empty()) return end();
  const Slot& slot = slots_[slot_of(keys, hash_of(keys))];
  return slot.entry == 0 ? end() : entries_.data() + (slot.entry - 1);
}

const Chord& ChordMap::at(std::string_view keys) const {
  auto it = find(keys);
  if (it == end()) std::abort();  // a caller's fault: at() is for keys known to be there
  return it->second;
}

}  // namespace config
