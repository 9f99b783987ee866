#include "core/config/key_map.h"
#include "core/config/chord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

config::Chord chord(const std::string& keys, const std::string& text) {
  config::Chord c;
  c.keys = keys;
  c.body_text = text;
  return c;
}

std::vector<std::string> keys_in_order(const config::KeyMap<config::Chord>& map) {
  std::vector<std::string> keys;
  for (const auto& [k, c] : map) keys.push_back(k);
  return keys;
}

// Chords added past the reserved room (the index grows several times) are all found; a chord
// added again under the same keys replaces the first in its place; absent keys are not found.
TEST(KeyMap, AddFindAndReplace) {
  config::KeyMap<config::Chord> map;
  map.reserve(4);
  for (int i = 0; i < 3000; ++i) map.insert_or_assign("k" + std::to_string(i), chord("k" + std::to_string(i), "t"));
  map.insert_or_assign("k1", chord("k1", "again"));
  ASSERT_EQ(map.size(), 3000u);
  struct Case { std::string keys; bool found; std::string text; };
  const Case cases[] = {{"k0", true, "t"}, {"k1", true, "again"}, {"k2999", true, "t"}, {"k3000", false, ""}, {"", false, ""}};
  for (const auto& c : cases) {
    auto it = map.find(c.keys);
    ASSERT_EQ(it != map.end(), c.found) << c.keys;
    EXPECT_EQ(map.count(c.keys), c.found ? 1u : 0u) << c.keys;
    if (c.found) {
      EXPECT_EQ(it->second.body_text, c.text) << c.keys;
    }
  }
  EXPECT_EQ(keys_in_order(map)[1], "k1");
}

// A copy is independent of its source and finds its own chords.
TEST(KeyMap, CopyIsIndependent) {
  config::KeyMap<config::Chord> map;
  map.insert_or_assign("ab", chord("ab", "one"));
  map.insert_or_assign("cd", chord("cd", "two"));
  config::KeyMap<config::Chord> copy = map;
  map.insert_or_assign("ab", chord("ab", "changed"));
  map.insert_or_assign("ef", chord("ef", "three"));
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.at("ab").body_text, "one");
  EXPECT_EQ(copy.find("ef"), copy.end());
  EXPECT_EQ(keys_in_order(copy), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(map.at("ab").body_text, "changed");
  config::KeyMap<config::Chord> empty;
  EXPECT_EQ(empty.find("ab"), empty.end());
  EXPECT_TRUE(empty.empty());
}

}  // namespace

namespace {

// try_emplace keeps the first value under the keys and says whether it added one.
TEST(KeyMap, TryEmplaceKeepsTheFirst) {
  config::KeyMap<std::uint32_t> map;
  struct Case { std::string keys; std::uint32_t value; bool added; std::uint32_t kept; };
  const Case cases[] = {{"ab", 1, true, 1}, {"cd", 2, true, 2}, {"ab", 3, false, 1}, {"", 4, true, 4}, {"", 5, false, 4}};
  for (const auto& c : cases) {
    auto [it, added] = map.try_emplace(c.keys, c.value);
    EXPECT_EQ(added, c.added) << c.keys;
    EXPECT_EQ(it->first, c.keys);
    EXPECT_EQ(it->second, c.kept) << c.keys;
  }
  EXPECT_EQ(map.size(), 3u);
}

}  // namespace
