/*
 * Checks the keyboard events that typed text and output pieces turn into, as seen by an event
 * recorder. In the recorder's notation "v" is a key down and "^" a key up, followed by the key
 * code and any text carried. The chunk size, the latency probe, the stop request and the
 * permission to post are shared by the whole process, so a test that changes one must leave it fit
 * for the next.
 */
#include "daemon/mac/inject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "daemon/keys/recognise.h"
#include "desktop/system.h"
#include "tests/daemon/mac/recorder.h"

namespace {

using namespace mac::inject;
using Steps = std::vector<std::string>;

class Inject : public ::testing::Test {
 protected:
  // The probe outlives a test, so a chunk size or an armed flag left by the one before is reset
  // here. The stop request is not, which is why the test that asks for a stop also clears it.
  void SetUp() override {
    latency_probe().chunk = 20;
    latency_probe().armed = false;
  }
  testing_keys::EventRecorder recorder;
};

TEST_F(Inject, TextGoesInChunks) {
  struct Case {
    const char* name;
    // The size counts UTF-16 units, of which an emoji takes two. With a chunk of 2, "a" and an
    // emoji need three units, so the emoji starts a new event. With a chunk of 1 it still goes
    // whole, since half a pair is not a character.
    std::uint32_t chunk;
    std::string text;
    Steps events;
  };
  // 26 lower-case letters and the 19 from A to S, which splits into 20, 20 and 5.
  std::string line45 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS";
  const Case cases[] = {
      {"eleven characters in one event", 20, "hello world", {"v0'hello world'", "^0'hello world'"}},
      {"45 characters as 20, 20 and 5", 20, line45,
       {"v0'" + line45.substr(0, 20) + "'", "^0'" + line45.substr(0, 20) + "'", "v0'" + line45.substr(20, 20) + "'",
        "^0'" + line45.substr(20, 20) + "'", "v0'" + line45.substr(40) + "'", "^0'" + line45.substr(40) + "'"}},
      {"tab goes as the real key", 20, "a\tb", {"v0'a'", "^0'a'", "v48", "^48", "v0'b'", "^0'b'"}},
      {"carriage return skipped, line feed is Return", 20, "a\r\nb", {"v0'a'", "^0'a'", "v36", "^36", "v0'b'", "^0'b'"}},
      {"chunk 1: one character an event", 1, "ab", {"v0'a'", "^0'a'", "v0'b'", "^0'b'"}},
      {"chunk 1: an emoji travels whole", 1, "\U0001F600", {"v0'\U0001F600'", "^0'\U0001F600'"}},
      {"a pair that would not fit starts the next event", 2, "a\U0001F600", {"v0'a'", "^0'a'", "v0'\U0001F600'",
                                                                              "^0'\U0001F600'"}},
      {"nothing to type posts nothing", 20, "", {}},
      {"only a line feed", 20, "\n", {"v36", "^36"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    latency_probe().chunk = c.chunk;
    EXPECT_TRUE(type_text(c.text));
    EXPECT_EQ(recorder.take_described(), c.events);
  }
}

TEST_F(Inject, PostedEventsCarryTheMarkerAndFlags) {
  EXPECT_TRUE(post_key(8, true, 0x100000));
  EXPECT_TRUE(post_key(8, false, 0));
  auto events = recorder.take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].user_data, keys::OWN_EVENT_MARKER);
  EXPECT_EQ(events[0].flags, 0x100000u);
  EXPECT_EQ(events[1].user_data, keys::OWN_EVENT_MARKER);
  EXPECT_EQ(events[1].type, desktop::kKeyUp);
}

TEST_F(Inject, PiecesInOrder) {
  std::vector<output::Piece> pieces{std::string("a"), output::KeyCode::PageDown, output::Delay{0},
                                    output::RichPayload{.plain = "rich"}, output::RunArgs{{"x"}, 0},
                                    output::KeyCode::Space, output::KeyCode::Tab};
  // The rich payload and the run piece leave no key events here, and neither does the zero delay;
  // the pieces around them keep their order.
  EXPECT_TRUE(run_pieces(pieces));
  EXPECT_EQ(recorder.take_described(), (Steps{"v0'a'", "^0'a'", "v121", "^121", "v49", "^49", "v48", "^48"}));
  // Output with a secret never goes on the pasteboard: its rich pieces are typed.
  std::vector<output::Piece> secret{output::RichPayload{.html = "<b>x</b>", .tsv = "a\tb"},
                                    output::RichPayload{.plain = "pw"}};
  // With no plain text the tab-separated form is typed, its tab as the real key 48, and the HTML
  // is left out.
  EXPECT_TRUE(run_pieces(secret, true));
  EXPECT_EQ(recorder.take_described(), (Steps{"v0'a'", "^0'a'", "v48", "^48", "v0'b'", "^0'b'", "v0'pw'", "^0'pw'"}));
}

TEST_F(Inject, KeyCodesOfNamedKeys) {
  // Backspace (51) and Delete (117) are separate keys: the first erases backwards, the second
  // forwards.
  const std::pair<output::KeyCode, std::uint16_t> rows[] = {
      {output::KeyCode::Tab, 48},     {output::KeyCode::Enter, 36},  {output::KeyCode::Escape, 53},
      {output::KeyCode::Up, 126},     {output::KeyCode::Down, 125},  {output::KeyCode::Left, 123},
      {output::KeyCode::Right, 124},  {output::KeyCode::Backspace, 51}, {output::KeyCode::Delete, 117},
      {output::KeyCode::Home, 115},   {output::KeyCode::End, 119},   {output::KeyCode::PageUp, 116},
      {output::KeyCode::PageDown, 121}, {output::KeyCode::Space, 49},
  };
  for (auto [key, code] : rows) EXPECT_EQ(keycode_of(key), code) << static_cast<int>(key);
}

TEST_F(Inject, DelayPieceSleeps) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(run_pieces(std::vector<output::Piece>{output::Delay{30}}));
  // Only a lower bound, because a sleeping thread may wake late on a busy machine.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// A stop asked from another thread (the menu's Pause or Quit) ends a delay at once, and nothing
// more is typed until the stop is taken back.
TEST_F(Inject, AStopEndsADelayAndTheTypingAfterIt) {
  // The stop comes once the first key is out, that is while the delay runs.
  auto& probe = latency_probe();
  {
    std::lock_guard lock(probe.mutex);
    probe.first_post.reset();
  }
  // Armed before anything is typed, so that posting "a" sets first_post, which is the sign the
  // menu thread waits for. A stop sent any earlier could keep "a" itself from being typed.
  probe.armed = true;
  std::thread menu([&probe] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      {
        std::lock_guard lock(probe.mutex);
        // After ten seconds the thread asks for the stop anyway, so the 60-second delay can still
        // be cut short and the join returns.
        if (probe.first_post || std::chrono::steady_clock::now() > deadline) break;
      }
      // The lock is released before sleeping, so the typing thread can take it to set the stamp.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ask_stop();
  });
  std::vector<output::Piece> pieces{std::string("a"), output::Delay{60000}, std::string("b")};
  EXPECT_FALSE(run_pieces(pieces));  // a hang here is the fault
  menu.join();
  EXPECT_EQ(recorder.take_described(), (Steps{"v0'a'", "^0'a'"}));
  // The stop stays in force after the run it ended: later calls fail and post nothing until
  // clear_stop.
  EXPECT_FALSE(type_text("more"));
  EXPECT_FALSE(run_pieces(std::vector<output::Piece>{output::KeyCode::Tab}));
  EXPECT_TRUE(recorder.take_described().empty());
  clear_stop();
  EXPECT_TRUE(type_text("c"));
  EXPECT_EQ(recorder.take_described(), (Steps{"v0'c'", "^0'c'"}));
}

TEST_F(Inject, OnlyTheFirstPostAfterArmingStamps) {
  auto& probe = latency_probe();
  probe.first_post.reset();
  // An unarmed post must leave the stamp empty.
  post_key(0, true, 0);
  EXPECT_FALSE(probe.first_post.has_value());
  probe.armed = true;
  // "ab" goes out as a key down and a key up; the first of them sets the stamp and disarms the
  // probe, so the second leaves it alone.
  type_text("ab");
  ASSERT_TRUE(probe.first_post.has_value());
  auto first = *probe.first_post;
  EXPECT_FALSE(probe.armed);
  post_key(0, true, 0);
  EXPECT_EQ(probe.first_post->secs, first.secs);
  EXPECT_EQ(probe.first_post->nanos, first.nanos);
  recorder.take();
}

TEST_F(Inject, WithoutPostAccessNothingIsPostedAndItFails) {
  desktop::set_permission(desktop::Permission::PostEvent, false);
  EXPECT_FALSE(type_text("abc"));
  EXPECT_FALSE(run_pieces(std::vector<output::Piece>{output::KeyCode::Tab}));
  // Given back before the recorder is checked. The checks above don't end the test when they fail,
  // so this line is reached and later tests can post again.
  desktop::set_permission(desktop::Permission::PostEvent, true);
  EXPECT_TRUE(recorder.take().empty());
}

TEST(ChunkOverride, Values) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<std::uint32_t> chunk;
  };
  // Accepted are whole numbers from 1 to 20, with an optional plus sign. The entire string must be
  // the number, so "5x" and a lone "+" are refused, and one too long for the integer type gives no
  // value instead of wrapping round.
  const Case cases[] = {
      {"+5", 5}, {"5", 5}, {"1", 1}, {"20", 20}, {"0", std::nullopt}, {"21", std::nullopt}, {"-3", std::nullopt},
      {"5x", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"99999999999999999999", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value.value_or("(unset)")));
    EXPECT_EQ(parse_chunk(c.value), c.chunk);
  }
}

}  // namespace
