// Synthetic chords: the key codes their characters map to, and the events a whole chord posts.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "daemon/mac/bench.h"
#include "desktop/event.h"
#include "desktop/run_loop.h"

namespace {

TEST(BenchChord, CharactersMapToTheirUsLayoutKeyCodes) {
  struct Case {
    char32_t character;
    std::optional<std::uint16_t> code;
  };
  // An upper-case letter is its lower-case key; a character without a key has no code (never 0,
  // which is the key of "a").
  const Case cases[] = {{U'k', 40},         {U'b', 11},          {U'l', 37},          {U'p', 35},
                        {U't', 17},         {U'a', 0},           {U'1', 18},          {U'=', 24},
                        {U'A', 0},          {U'Z', 6},           {U'K', 40},          {U' ', std::nullopt},
                        {U'\u00e9', std::nullopt}, {U'\u00c9', std::nullopt}, {U'+', std::nullopt}, {U'\t', std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(mac::bench::keycode_for(c.character), c.code) << static_cast<int>(c.character);
}

TEST(BenchChord, TheFirstCharacterWithoutAKeyIsNamed) {
  struct Case {
    std::string keys;
    std::optional<char32_t> untypable;
  };
  const Case cases[] = {{"kb", std::nullopt}, {"ZZ", std::nullopt}, {"", std::nullopt}, {"a=", std::nullopt},
                        {"z z", U' '},        {"z\u00e9a", U'\u00e9'}, {"+-", U'+'},      {"ok!", U'!'}};
  for (const Case& c : cases) EXPECT_EQ(mac::bench::first_untypable(c.keys), c.untypable) << c.keys;
}

TEST(BenchChord, AChordIsSuperDownTheKeysThenSuperUpAllBenchMarked) {
  struct Seen {
    std::uint32_t type;
    std::uint16_t code;
    std::uint64_t flags;
    std::int64_t marker;
  };
  // Guards seen. It must not be held while the run loop runs, since the tap's callback takes it
  // too and would block for good.
  std::mutex mutex;
  std::vector<Seen> seen;
  // Modifier keys arrive as flags-changed events, not as key down or up; without that bit four of
  // the eight events would be missed.
  const std::uint64_t mask = desktop::event_mask_bit(desktop::kKeyDown) | desktop::event_mask_bit(desktop::kKeyUp) |
                             desktop::event_mask_bit(desktop::kFlagsChanged);
  desktop::TapId tap = desktop::create_tap(desktop::TapLocation::Session, desktop::TapPlacement::Head,
                                           desktop::TapOptions::ListenOnly, mask,
                                           [&](std::uint32_t type, const desktop::Event& e) {
                                             std::lock_guard lock(mutex);
                                             seen.push_back({type, e.keycode, e.flags, e.user_data});
                                             return e;
                                           });
  ASSERT_NE(tap, 0u);
  // The tap has to be on the loop and enabled before the chord is typed, or the first events would
  // pass unseen.
  desktop::add_tap_to_current_run_loop(tap);
  desktop::enable_tap(tap, true);
  mac::bench::type_chord("kb");
  auto seen_count = [&] {
    std::lock_guard lock(mutex);
    return seen.size();
  };
  // The tap's callbacks run on this thread's loop.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Runs the loop in short slices until the eight expected events are in. After ten seconds it
  // gives up, so that a lost event fails the size check below instead of hanging the test.
  while (seen_count() < 8 && std::chrono::steady_clock::now() < deadline)
    desktop::current_run_loop().run_for(std::chrono::milliseconds(5), std::chrono::milliseconds(1));
  const std::uint64_t cmd = desktop::kFlagCommand, alt = desktop::kFlagAlternate;
  // The flags are the state after the event. Key 55 down gives cmd and 58 adds alt; k (40) and b
  // (11) then go down and up with both held. The modifiers are let go in reverse: 58 up leaves
  // cmd, and 55 up leaves 0. That makes two events for the modifiers going down, four for the two
  // keys and two for the release.
  const std::vector<std::tuple<std::uint32_t, std::uint16_t, std::uint64_t>> expected{
      {desktop::kFlagsChanged, 55, cmd},   {desktop::kFlagsChanged, 58, cmd | alt}, {desktop::kKeyDown, 40, cmd | alt},
      {desktop::kKeyUp, 40, cmd | alt},    {desktop::kKeyDown, 11, cmd | alt},      {desktop::kKeyUp, 11, cmd | alt},
      {desktop::kFlagsChanged, 58, cmd},   {desktop::kFlagsChanged, 55, 0}};
  std::lock_guard lock(mutex);
  // Stops the test on a different count, because the loop below indexes expected by the positions
  // in seen.
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].type, std::get<0>(expected[i])) << i;
    EXPECT_EQ(seen[i].code, std::get<1>(expected[i])) << i;
    EXPECT_EQ(seen[i].flags, std::get<2>(expected[i])) << i;
    // The marker is checked on the modifier events as well as on the letters.
    EXPECT_EQ(seen[i].marker, mac::bench::BENCH_EVENT_MARKER) << i;
  }
}

}  // namespace
