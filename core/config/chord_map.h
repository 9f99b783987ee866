// ChordMap: the chords of a configuration by their keys. The chords sit side by side in the order
// they were added, with a small open-addressed index over them, so that building ten thousand
// chords fills one array instead of allocating a node each, and a lookup touches the index and
// one chord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/chord.h"

namespace config {

class ChordMap {
 public:
  using value_type = std::pair<const std::string, Chord>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  ChordMap() = default;
  ChordMap(const ChordMap& other);
  ChordMap& operator=(const ChordMap& other);
  ChordMap(ChordMap&&) noexcept = default;
  ChordMap& operator=(ChordMap&&) noexcept = default;

  // Room for this many chords without moving them or growing the index.
  void reserve(std::size_t count);
  // Adds the chord, or replaces the one with the same keys in its place.
  void insert_or_assign(std::string keys, Chord chord);

  iterator find(std::string_view keys);
  const_iterator find(std::string_view keys) const;
  std::size_t count(std::string_view keys) const { return find(keys) != end() ? 1 : 0; }
  bool contains(std::string_view keys) const { return find(keys) != end(); }
  // The chord with these keys; the keys must be present.
  const Chord& at(std::string_view keys) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  iterator begin() { return entries_.data(); }
  iterator end() { return entries_.data() + entries_.size(); }
  const_iterator begin() const { return entries_.data(); }
  const_iterator end() const { return entries_.data() + entries_.size(); }

 private:
  struct Slot {
    std::uint32_t entry = 0;  // index into entries_ plus one; 0 is empty
    std::uint32_t hash = 0;
  };
  static std::uint32_t hash_of(std::string_view keys);
  std::size_t slot_of(std::string_view keys, std::uint32_t hash) const;
  void rebuild_index(std::size_t capacity);

  std::vector<value_type> entries_;
  std::vector<Slot> slots_;
};

}  // namespace config
