// KeyMap: values by chord keys. The entries sit side by side in the order they were added, with a
// small open-addressed index over them, so that loading ten thousand chords fills one array
// instead of allocating a node each, and a lookup touches the index and one entry. The keys are
// owned texts, or views (`Key` = std::string_view) into a text that outlives the map.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config {

template <typename T, typename Key = std::string>
class KeyMap {
 public:
  using value_type = std::pair<const Key, T>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  KeyMap() = default;
  KeyMap(const KeyMap& other) : slots_(other.slots_) {
    // A pair with a const key cannot be copy-assigned, so the entries are copied one by one.
    entries_.reserve(other.entries_.capacity());
    for (const value_type& entry : other.entries_) entries_.emplace_back(entry.first, entry.second);
  }
  KeyMap& operator=(const KeyMap& other) {
    if (this != &other) *this = KeyMap(other);
    return *this;
  }
  KeyMap(KeyMap&&) noexcept = default;
  KeyMap& operator=(KeyMap&&) noexcept = default;

  // A map of these entries in this order, indexed in one pass. The keys must all differ (a caller's
  // fault otherwise): a map filled entry by entry between other work pays a cache miss for each
  // probe, while one pass over the index overlaps them.
  static KeyMap from_distinct(std::vector<value_type>&& entries) {
    KeyMap map;
    map.entries_ = std::move(entries);
    map.rebuild_index(map.entries_.size());
    return map;
  }

  // Room for this many entries without moving them or growing the index. Room grows at least
  // twofold: a loader reserves once per include file, and a thousand small files must not move
  // every entry a thousand times.
  void reserve(std::size_t count) {
    if (count > entries_.capacity()) entries_.reserve(std::max(count, entries_.capacity() * 2));
    if (count * 2 > slots_.size()) rebuild_index(std::max(count, slots_.size()));
  }

  // Adds the value, or replaces the one under the same keys in its place.
  // (Taken by reference and forwarded: a chord is moved once, from the compiler into its place.)
  template <typename V>
  void insert_or_assign(Key keys, V&& value) {
    auto [slot, hash] = prepare(keys);
    if (slot->entry != 0) {
      entries_[slot->entry - 1].second = std::forward<V>(value);
      return;
    }
    append(slot, hash, std::move(keys), std::forward<V>(value));
  }

  // Adds the value unless the keys are there; the entry under the keys, and whether it is new.
  template <typename V>
  std::pair<iterator, bool> try_emplace(std::string_view keys, V&& value) {
    auto [slot, hash] = prepare(keys);
    if (slot->entry != 0) return {entries_.data() + (slot->entry - 1), false};
    append(slot, hash, Key(keys), std::forward<V>(value));
    return {entries_.data() + (entries_.size() - 1), true};
  }

  // Starts fetching the index slot where a lookup of these keys begins. A loop that enters many
  // keys calls it a few keys ahead, so that the slots' cache misses overlap instead of each
  // stalling its entry; the index must not grow in between (reserve first).
  void prefetch(std::string_view keys) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash_of(keys) & (slots_.size() - 1)]);
  }

  iterator find(std::string_view keys) { return entries_.data() + index_of(keys); }
  const_iterator find(std::string_view keys) const { return entries_.data() + index_of(keys); }
  std::size_t count(std::string_view keys) const { return find(keys) != end() ? 1 : 0; }
  bool contains(std::string_view keys) const { return find(keys) != end(); }
  // The value under these keys; the keys must be present.
  const T& at(std::string_view keys) const {
    auto it = find(keys);
    if (it == end()) std::abort();  // a caller's fault: at() is for keys known to be there
    return it->second;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  iterator begin() { return entries_.data(); }
  iterator end() { return entries_.data() + entries_.size(); }
  const_iterator begin() const { return entries_.data(); }
  const_iterator end() const { return entries_.data() + entries_.size(); }

 private:
  static constexpr std::size_t kPrefetchAhead = 8;

  struct Slot {
    std::uint32_t entry = 0;  // index into entries_ plus one; 0 is empty
    std::uint32_t hash = 0;   // compared first: most probes then never touch an entry
  };

  static std::uint32_t hash_of(std::string_view keys) {
    std::uint64_t hash;
    if (keys.size() <= 8) {
      // Chord keys are at most eight bytes: they are mixed as one word, with no call and no loop.
      std::uint64_t word = 0;
      if (!keys.empty()) std::memcpy(&word, keys.data(), keys.size());
      hash = word + keys.size() * 0x9E3779B97F4A7C15ull;
      hash = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCDull;
      hash = (hash ^ (hash >> 33)) * 0xC4CEB9FE1A85EC53ull;
      hash ^= hash >> 33;
    } else {
      hash = std::hash<std::string_view>{}(keys);
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
  }

  std::size_t slot_of(std::string_view keys, std::uint32_t hash) const {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.entry == 0 || (slot.hash == hash && entries_[slot.entry - 1].first == keys)) return at;
    }
  }

  // The entry's index, or size() when the keys are not there.
  std::size_t index_of(std::string_view keys) const {
    if (slots_.empty()) return entries_.size();
    const Slot& slot = slots_[slot_of(keys, hash_of(keys))];
    return slot.entry == 0 ? entries_.size() : slot.entry - 1;
  }

  void rebuild_index(std::size_t capacity) {
    // At most half full: probe runs stay short.
    std::size_t size = 16;
    while (size < capacity * 2) size *= 2;
    slots_.assign(size, Slot{});
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      // An entry is fetched two steps ahead and its slot one step ahead: hashing the keys of an
      // entry not yet in the cache would stall on it first.
      if (i + 2 * kPrefetchAhead < entries_.size()) __builtin_prefetch(&entries_[i + 2 * kPrefetchAhead]);
      if (i + kPrefetchAhead < entries_.size()) prefetch(entries_[i + kPrefetchAhead].first);
      std::uint32_t hash = hash_of(entries_[i].first);
      Slot& slot = slots_[slot_of(entries_[i].first, hash)];
      if (slot.entry != 0) std::abort();  // the same keys twice: only from_distinct can be handed them
      slot = Slot{static_cast<std::uint32_t>(i + 1), hash};
    }
  }

  // The slot for the keys, the index grown first when one more entry would pass half full.
  std::pair<Slot*, std::uint32_t> prepare(std::string_view keys) {
    if ((entries_.size() + 1) * 2 > slots_.size()) rebuild_index(std::max<std::size_t>(16, entries_.size() * 2));
    std::uint32_t hash = hash_of(keys);
    return {&slots_[slot_of(keys, hash)], hash};
  }

  template <typename V>
  void append(Slot* slot, std::uint32_t hash, Key&& keys, V&& value) {
    entries_.emplace_back(std::move(keys), std::forward<V>(value));
    *slot = Slot{static_cast<std::uint32_t>(entries_.size()), hash};
  }

  std::vector<value_type> entries_;
  std::vector<Slot> slots_;
};

}  // namespace config
