/*
 * Checks a queue that stores strings in blocks of four by changing a numbered run of items and
 * comparing what is left with a plain vector. Each table case starts from a fresh queue, and its
 * result is read through iteration, size and front, so a wrong offset shows in at least one of
 * them. Moving is tested apart, since the source has to be empty and still take new items.
 */
#include "core/config/block_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Queue = config::BlockQueue<std::string, 4>;

std::vector<std::string> items(const Queue& queue) { return {queue.begin(), queue.end()}; }

Queue numbered(int count) {
  Queue queue;
  for (int i = 0; i < count; ++i) queue.emplace_back(std::to_string(i));
  return queue;
}

// Blocks of four, so that every step below crosses a block's edge somewhere.
TEST(BlockQueue, KeepsOrderAcrossBlocks) {
  struct Case {
    const char* name;
    int count;
    void (*change)(Queue&);
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"appended", 6, [](Queue&) {}, {"0", "1", "2", "3", "4", "5"}},
      {"taken from the front past a block", 6,
       [](Queue& q) {
         // Items 0 to 3 fill the first block, so the fifth pop works in the second one and leaves
         // only 5.
         for (int i = 0; i < 5; ++i) q.pop_front();
       },
       {"5"}},
      {"taken, then appended", 5,
       [](Queue& q) {
         q.pop_front();
         q.pop_front();
         q.emplace_back("x");
       },
       {"2", "3", "4", "x"}},
      {"truncated into the first block", 9, [](Queue& q) { q.truncate(3); }, {"0", "1", "2"}},
      {"every odd one erased", 9,
       [](Queue& q) { q.erase_if([](const std::string& s) { return (s[0] - '0') % 2 == 1; }); },
       {"0", "2", "4", "6", "8"}},
      {"erased after taking", 7,
       [](Queue& q) {
         // The front now stands inside the first block, so erasing must start at 1 and not bring 0
         // back.
         q.pop_front();
         q.erase_if([](const std::string& s) { return s == "3" || s == "6"; });
       },
       {"1", "2", "4", "5"}},
      {"all taken, then appended", 4,
       [](Queue& q) {
         while (!q.empty()) q.pop_front();
         // The four pops use up exactly one block, so the append starts from an empty queue.
         q.emplace_back("y");
       },
       {"y"}},
  };
  for (const Case& c : cases) {
    Queue queue = numbered(c.count);
    c.change(queue);
    EXPECT_EQ(items(queue), c.left) << c.name;
    EXPECT_EQ(queue.size(), c.left.size()) << c.name;
    if (!c.left.empty()) {
      EXPECT_EQ(queue.front(), c.left.front()) << c.name;
    }
  }
}

TEST(BlockQueue, MovedFromIsEmpty) {
  Queue queue = numbered(6);
  // Taking one item first makes the move carry the front position along with the blocks.
  queue.pop_front();
  Queue moved = std::move(queue);
  EXPECT_EQ(items(moved), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_TRUE(queue.empty());  // the build reuses nothing, but a moved-from queue must not lie
  queue.emplace_back("z");
  EXPECT_EQ(items(queue), std::vector<std::string>{"z"});
}

}  // namespace
