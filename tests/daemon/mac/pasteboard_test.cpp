/*
 * Drives the pasteboard code and the worker's copy and paste against the in-process desktop, with
 * a clock that moves only when a test moves it. Worker calls run on a second thread while the test
 * thread serves the main queue they hop to. A paste or a copy may leave a restore thread or a
 * late-copy watch behind, and these wait on the clock. The tests therefore wait until such a
 * thread is waiting, move the clock to just before and then onto its due time, and compare the
 * clipboard. The thread count taken in SetUp tells when the background work has ended.
 */
#include "daemon/mac/pasteboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/sys/clock.h"
#include "daemon/keys/paste_offer.h"
#include "daemon/mac/selection.h"
#include "desktop/apps.h"
#include "desktop/event.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"
#include "tests/support/test_clock.h"
#include "tests/support/main_queue.h"

namespace {

using namespace std::chrono_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

using qmtest::on_worker;
using qmtest::thread_count;

using qmtest::test_clock;

// Moves the clock on by `step` whenever a thread waits on it, once every key posted so far has
// reached its window: time passes as fast as the threads under test look at it, but never ahead of
// the keys (a copy's wait would otherwise run out while its command-C is still on the way).
void step_clock(std::chrono::milliseconds step = 5ms) {
  // The flush must come first: a key still on its way would otherwise see time pass before its
  // window has answered. With no thread waiting the clock stands still, so no time is lost between
  // two waits.
  desktop::flush_events();
  if (test_clock().waiting() > 0) test_clock().advance(step);
}

// Waits until a thread (the restore) waits on the clock.
bool clock_waited_on() {
  // Tests call this before they advance the clock by an exact amount. A thread that began its wait
  // after the move would count its delay from the later time and the restore would come too late
  // for the check.
  return qmtest::serve_main_until([] { return test_clock().waiting() > 0; });
}

Pairs pairs_of(const desktop::PasteItem& item) { return item.representations; }

// What the pasteboard held when a window got command-V (its key handler runs on the main queue).
class PasteSeen {
 public:
  // The handler installed below captures `this`, so the object must stay where it is; copying is
  // ruled out for that reason.
  PasteSeen() = default;
  PasteSeen(const PasteSeen&) = delete;
  PasteSeen& operator=(const PasteSeen&) = delete;
  ~PasteSeen() {
    // Keys already posted are delivered while the handler and `items_` still exist; only then is
    // the handler taken off. In the other order a late command-V would go unseen.
    desktop::flush_events();
    desktop::set_window_key_handler(window_, {});
  }
  void install(int window) {
    window_ = window;
    desktop::set_window_key_handler(window, [this](const desktop::Event& e) {
      // Only the key-down counts, so one paste is recorded once and the key-up of V does not read
      // the pasteboard again.
      if (e.type != desktop::kKeyDown || e.keycode != desktop::kKeyV || !(e.flags & desktop::kFlagCommand)) return;
      // A copy of the items at the moment of the paste: a restore that runs later does not change
      // what the test compares.
      items_ = desktop::pasteboard_items();
    });
  }
  // Goes by the items, so a command-V over an empty pasteboard reads as not seen.
  bool seen() const { return !items_.empty(); }
  const std::vector<desktop::PasteItem>& items() const { return items_; }

 private:
  int window_ = 0;
  std::vector<desktop::PasteItem> items_;
};

// Clears first, so that the items given are all the pasteboard holds. An empty list leaves it
// empty.
void set_items(std::vector<desktop::PasteItem> items) {
  desktop::pasteboard_clear();
  desktop::pasteboard_write(std::move(items));
}

std::optional<std::string> clip() { return desktop::pasteboard_plain_text(desktop::pasteboard_items()); }

class Pasteboard : public ::testing::Test {
 protected:
  void SetUp() override {
    test_clock();
    // Taken before the test starts any worker or restore, as the level that restores_done waits to
    // fall back to.
    threads_ = thread_count();
    desktop::set_tap_timeout_ms(1000);
    window_ = desktop::open_window({"com.apple.TextEdit", "", "Notes", "", "", ""});
    desktop::set_clipboard_text("user clip");
  }
  void TearDown() override {
    // Keys a test posted reach its own window, never the next test's.
    desktop::flush_events();
    desktop::close_window(window_);
    // A snapshot left parked would be found by the next test's paste, so it is taken and dropped
    // here.
    mac::worker::take_parked_snapshot();
    // One step of an hour carries the clock past any restore still due, so the next test does not
    // start with a thread that may rewrite its clipboard.
    EXPECT_TRUE(restores_done(std::chrono::hours(1))) << thread_count() << " threads, " << threads_ << " at the start";
  }
  // Waits until the restore threads (and the late-copy watch) have ended, serving the main queue they
  // hop to and moving the clock on by `step` whenever one of them waits on it.
  bool restores_done(std::chrono::milliseconds step = 5ms) const {
    // Each round moves the clock at most one step and then counts threads. Small steps let a watch
    // look several times on the way; an hour ends every delay used here in one go.
    return qmtest::serve_main_until([&] {
      step_clock(step);
      return thread_count() <= threads_;
    });
  }
  int window_ = 0;
  std::size_t threads_ = 0;
};

// Takes two items with three representations in all through a snapshot and back, then does the
// same with an empty pasteboard.
TEST_F(Pasteboard, SnapshotAndRestoreEveryItemAndType) {
  set_items({desktop::PasteItem{{{"public.html", "<i>x</i>"}, {"public.utf8-plain-text", "x"}}},
             desktop::PasteItem{{{"public.png", "PNG"}}}});
  auto snap = mac::pasteboard::snapshot();  // on the main thread: done directly
  ASSERT_EQ(snap.items.size(), 2u);
  EXPECT_EQ(snap.items[0], (Pairs{{"public.html", "<i>x</i>"}, {"public.utf8-plain-text", "x"}}));
  desktop::set_clipboard_text("other");
  // Restoring from a worker has to reach the main thread, while the snapshot above was taken on
  // it; both ways are covered.
  on_worker([&] {
    mac::pasteboard::restore_snapshot(snap);
    return 0;
  });
  auto items = desktop::pasteboard_items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(pairs_of(items[1]), (Pairs{{"public.png", "PNG"}}));

  desktop::pasteboard_clear();
  auto empty = on_worker([] { return mac::pasteboard::snapshot(); });
  EXPECT_TRUE(empty.items.empty());
  desktop::set_clipboard_text("other");
  // An empty snapshot is a state to bring back like the others: restoring it removes "other" and
  // does not leave it standing.
  mac::pasteboard::restore_snapshot(empty);
  EXPECT_TRUE(desktop::pasteboard_items().empty());
}

TEST_F(Pasteboard, PutItemsWritesOneMarkedItem) {
  auto count = on_worker([] {
    return mac::pasteboard::put_items({{"public.html", "<b>a</b>"}, {"public.utf8-plain-text", "a"}});
  });
  // The count returned is the one the write left behind. spawn_restore gets this value later and
  // can tell from it whether someone else has written since.
  EXPECT_EQ(count, desktop::pasteboard_change_count());
  auto items = desktop::pasteboard_items();
  ASSERT_EQ(items.size(), 1u);
  // The given representations come first and in their order; the two marker types follow with
  // empty data.
  EXPECT_EQ(pairs_of(items[0]), (Pairs{{"public.html", "<b>a</b>"},
                                       {"public.utf8-plain-text", "a"},
                                       {"org.nspasteboard.TransientType", ""},
                                       {"org.nspasteboard.AutoGeneratedType", ""}}));
  EXPECT_EQ(on_worker([] { return mac::pasteboard::text(); }), std::optional<std::string>("a"));
}

// Both rounds schedule a restore after 50 ms. At 49 ms nothing has changed; at 50 ms "ours" gives
// way to "user clip", but "newer" stays.
TEST_F(Pasteboard, RestoreLaterOnlyOverOurOwnWrite) {
  for (bool user_copies : {false, true}) {
    SCOPED_TRACE(user_copies ? "the user copied meanwhile" : "untouched");
    desktop::set_clipboard_text("user clip");
    auto snap = mac::pasteboard::snapshot();
    auto count = mac::pasteboard::put_items({{"public.utf8-plain-text", "ours"}});
    mac::worker::spawn_restore(std::move(snap), 50, count);
    // This copy moves the change count past `count`, which is what makes the restore hold back.
    if (user_copies) desktop::set_clipboard_text("newer");
    ASSERT_TRUE(clock_waited_on());
    test_clock().advance(49ms);
    EXPECT_EQ(clip(), user_copies ? "newer" : "ours");
    test_clock().advance(1ms);
    ASSERT_TRUE(restores_done());
    EXPECT_EQ(clip(), user_copies ? "newer" : "user clip");
  }
}

TEST_F(Pasteboard, ReadContent) {
  struct Case {
    const char* name;
    std::vector<desktop::PasteItem> items;
    std::string expected;
  };
  const Case cases[] = {
      {"no items", {}, "nothing"},
      {"text only", {desktop::PasteItem{{{"public.utf8-plain-text", "x"}}}}, "nothing"},
      {"a file URL in the second item beats a PNG in the first",
       {desktop::PasteItem{{{"public.png", "PNG"}}},
        desktop::PasteItem{{{"public.file-url", "file:///Users/me/My%20File.txt"}}}},
       "files:/Users/me/My File.txt;"},
      {"every file in item order",
       {desktop::PasteItem{{{"public.file-url", "file:///a"}}}, desktop::PasteItem{{{"public.file-url", "file:///b/"}}}},
       "files:/a;/b;"},
      {"the first PNG", {desktop::PasteItem{{{"public.utf8-plain-text", "x"}}}, desktop::PasteItem{{{"public.png", "P2"}}}},
       "image:P2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_items(c.items);
    auto content = on_worker([] { return mac::pasteboard::read_content(); });
    // Stands for the alternative that is neither files nor image, so that each case compares as
    // one string, such as "files:/a;/b;".
    std::string got = "nothing";
    if (auto* files = std::get_if<mac::pasteboard::Files>(&content)) {
      got = "files:";
      for (const auto& p : files->paths) got += p + ";";
    } else if (auto* image = std::get_if<mac::pasteboard::Image>(&content)) {
      got = "image:" + image->png;
    }
    EXPECT_EQ(got, c.expected);
  }
}

// Parking twice with no copy between leaves one snapshot, and taking it empties the slot. After a
// user copy the count differs, so the second park replaces "user clip" with "newer".
TEST_F(Pasteboard, ParkedSnapshotKeptWhileTheCountStands) {
  mac::worker::park_snapshot();
  mac::worker::park_snapshot();
  auto parked = mac::worker::take_parked_snapshot();
  ASSERT_TRUE(parked);
  EXPECT_EQ(parked->count, desktop::pasteboard_change_count());
  EXPECT_FALSE(mac::worker::take_parked_snapshot());
  mac::worker::park_snapshot();
  desktop::set_clipboard_text("newer");
  mac::worker::park_snapshot();
  parked = mac::worker::take_parked_snapshot();
  ASSERT_TRUE(parked);
  EXPECT_EQ(parked->snapshot.items.at(0).at(0).second, "newer");
}

TEST_F(Pasteboard, CopySelectionTakesTheSelectionAndPutsTheClipboardBack) {
  desktop::set_window_text(window_, "hello world");
  // Offset 6 and length 5 in "hello world" select "world".
  desktop::select_window_text(window_, {6, 5});
  auto copied = on_worker([] { return mac::worker::copy_selection(); }, [] { step_clock(); });
  ASSERT_TRUE(copied);
  // Two layers: the outer result tells whether the keys could be posted, the inner optional
  // whether the application answered with text.
  EXPECT_EQ(*copied, std::optional<std::string>("world"));
  EXPECT_EQ(clip(), "user clip");
  auto items = desktop::pasteboard_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].representations.size(), 1u);  // the user's own content, no markers
}

// With no selection command-C changes nothing, so the copy waits its full 150 ms and reports no
// text. That is a success with an empty value, not an error.
TEST_F(Pasteboard, CopySelectionWithNothingSelected) {
  auto count = desktop::pasteboard_change_count();
  auto start = test_clock().now();
  auto copied = on_worker([] { return mac::worker::copy_selection(); }, [] { step_clock(); });
  auto took = test_clock().now() - start;
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, std::nullopt);
  // The clock moves in steps of 5 ms, so the time measured may run somewhat over 150 ms; the upper
  // bound only rules out a much longer wait.
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 1000ms);
  ASSERT_TRUE(restores_done());  // the late-copy watch gave up
  EXPECT_EQ(desktop::pasteboard_change_count(), count);  // never rewritten
}

TEST_F(Pasteboard, CopySelectionAnsweredLateStillRestoresTheClipboard) {
  // The application copies 250 ms after the keys, past the 150 ms wait.
  desktop::set_window_key_handler(window_, [](const desktop::Event& e) {
    if (e.keycode != desktop::kKeyC || !(e.flags & desktop::kFlagCommand)) return;
    std::thread([] {
      // Sleeps on the clock the test moves, so 250 ms pass only as the steps below, and later
      // those of restores_done, carry it there.
      sys::sleep_for(250ms);
      desktop::post_main([] {
        desktop::pasteboard_clear();
        desktop::pasteboard_write({desktop::PasteItem{{{"public.utf8-plain-text", "late selection"}}}});
      });
    }).detach();
  });
  auto count = desktop::pasteboard_change_count();
  auto copied = on_worker([] { return mac::worker::copy_selection(); }, [] { step_clock(); });
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, std::nullopt);
  // The copy gave up at about 150 ms; these steps take the clock past 250 ms, where the watch
  // finds the changed count and puts "user clip" back.
  ASSERT_TRUE(restores_done());
  EXPECT_GT(desktop::pasteboard_change_count(), count + 1);  // the late answer, then the restore
  EXPECT_EQ(clip(), "user clip");
}

TEST_F(Pasteboard, APasteWhileALateCopyIsWatchedForKeepsItsContent) {
  // Nothing selected: the copy gives up after its wait and watches for a late answer. The next
  // chord's rich paste comes inside that watch; its own write is no late answer to undo.
  PasteSeen paste;
  paste.install(window_);
  auto copied = on_worker([] { return mac::worker::copy_selection(); }, [] { step_clock(); });
  ASSERT_TRUE(copied);
  // Must be empty for the test to mean anything: the watch starts only when the copy had no answer
  // in time.
  ASSERT_EQ(*copied, std::nullopt);
  output::RichPayload payload{.plain = "hi", .html = "<b>hi</b>"};
  auto pasted = on_worker([&] { return mac::worker::rich_paste(payload, keys::AppClass::Other); });
  ASSERT_TRUE(pasted) << pasted.error();
  ASSERT_TRUE(qmtest::serve_main_until([&] { return paste.seen(); }));
  EXPECT_EQ(desktop::pasteboard_plain_text(paste.items()), "hi");
  // The watch looks again 10 ms on and ends; the paste's own restore is due at 200 ms. Both wait
  // on the clock before it moves, so that neither takes its due time from after the move.
  ASSERT_TRUE(qmtest::serve_main_until([] { return test_clock().waiting() >= 2; }))
      << test_clock().waiting() << " threads wait on the clock";
  test_clock().advance(10ms);
  // One thread above the starting level is the paste's restore. Getting down to it shows that the
  // watch has ended, and the next check that it left "hi" alone.
  ASSERT_TRUE(qmtest::serve_main_until([&] { return thread_count() <= threads_ + 1; }))
      << thread_count() << " threads, " << threads_ << " at the start";
  EXPECT_EQ(clip(), "hi");
  // 10 ms have gone by already, so this reaches 199 ms, one short of the restore; the last
  // millisecond below makes it due.
  test_clock().advance(189ms);
  EXPECT_EQ(clip(), "hi");
  test_clock().advance(1ms);
  ASSERT_TRUE(restores_done());
  EXPECT_EQ(clip(), "user clip");
}

// Follows a rich paste through to its window: what the window finds at command-V, then the restore
// exactly 200 ms after.
TEST_F(Pasteboard, RichPasteIsWhatTheFrontWindowReceives) {
  PasteSeen paste;
  paste.install(window_);
  output::RichPayload payload{.plain = "hi", .html = "<b>hi</b>"};
  auto pasted = on_worker([&] { return mac::worker::rich_paste(payload, keys::AppClass::Other); });
  ASSERT_TRUE(pasted) << pasted.error();
  ASSERT_TRUE(qmtest::serve_main_until([&] { return paste.seen(); }));
  auto received = paste.items();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(pairs_of(received[0]), (Pairs{{"public.html", "<b>hi</b>"},
                                          {"public.utf8-plain-text", "hi"},
                                          {"org.nspasteboard.TransientType", ""},
                                          {"org.nspasteboard.AutoGeneratedType", ""}}));
  // 200 ms without a picture.
  ASSERT_TRUE(clock_waited_on());
  test_clock().advance(199ms);
  EXPECT_EQ(clip(), "hi");
  test_clock().advance(1ms);
  ASSERT_TRUE(restores_done());
  EXPECT_EQ(clip(), "user clip");
}

// A terminal is given the plain text even though the payload has a picture too. Here the window's
// own paste is used, with no handler in between.
TEST_F(Pasteboard, PastedPlainTextReachesTheWindow) {
  auto pasted = on_worker([] {
    return mac::worker::rich_paste({.plain = "A-->B", .svg = "<svg/>"}, keys::AppClass::Terminal);
  });
  ASSERT_TRUE(pasted) << pasted.error();
  EXPECT_TRUE(qmtest::serve_main_until([&] {
    desktop::flush_events();
    return desktop::window_text(window_) == "A-->B";
  })) << desktop::window_text(window_).value_or("<no window>");
}

// The picture is offered first as a PNG drawn from the SVG and then as the SVG itself. The
// clipboard comes back after 1000 ms, where a paste without a picture takes 200 ms.
TEST_F(Pasteboard, RichPasteOfAPictureRestoresAfterOneSecond) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"><rect width="4" height="3"/></svg>)";
  auto pasted = on_worker([&] { return mac::worker::rich_paste({.svg = svg}, keys::AppClass::Other); });
  ASSERT_TRUE(pasted) << pasted.error();
  auto items = desktop::pasteboard_items();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_GE(items[0].representations.size(), 2u);
  EXPECT_EQ(items[0].representations[0].first, "public.png");
  // Skips the first byte of the PNG signature, 0x89; the letters PNG are the three bytes after it.
  EXPECT_EQ(items[0].representations[0].second.substr(1, 3), "PNG");
  EXPECT_EQ(items[0].representations[1], (std::pair<std::string, std::string>{"public.svg-image", svg}));
  ASSERT_TRUE(clock_waited_on());
  test_clock().advance(999ms);
  EXPECT_NE(clip(), "user clip");
  test_clock().advance(1ms);
  ASSERT_TRUE(restores_done());
  EXPECT_EQ(clip(), "user clip");
}

// A terminal takes no picture and the payload has no text, so the paste fails before it writes
// anything. The parked snapshot is consumed even so, and cannot turn up in a later paste.
TEST_F(Pasteboard, NothingToPasteLeavesThePasteboardAlone) {
  mac::worker::park_snapshot();
  auto count = desktop::pasteboard_change_count();
  auto pasted = on_worker([] { return mac::worker::rich_paste({.svg = "<svg/>"}, keys::AppClass::Terminal); });
  ASSERT_FALSE(pasted);
  EXPECT_EQ(pasted.error(), "nothing this app can paste (picture into a terminal?)");
  EXPECT_EQ(desktop::pasteboard_change_count(), count);
  EXPECT_FALSE(mac::worker::take_parked_snapshot());  // used up all the same
}

TEST_F(Pasteboard, DrawingToolWindowGetsTheDrawingData) {
  // The same browser twice, so the title alone decides: the first gets the drawing data as its
  // plain text, the second, with the word in lower case at the front, the ordinary "p".
  for (auto [title, expected] : {std::pair{"Untitled - Excalidraw", "{json}"}, std::pair{"excalidraw notes", "p"}}) {
    SCOPED_TRACE(title);
    int w = desktop::open_window({"com.google.Chrome", "", title, "", "", ""});
    PasteSeen paste;
    paste.install(w);
    auto pasted = on_worker([] {
      return mac::worker::rich_paste({.plain = "p", .excalidraw = "{json}"}, keys::AppClass::Other);
    });
    ASSERT_TRUE(pasted) << pasted.error();
    ASSERT_TRUE(qmtest::serve_main_until([&] { return paste.seen(); }));
    auto received = paste.items();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(*received[0].find("public.utf8-plain-text"), expected);
    desktop::close_window(w);
    // Ends this round's restore before the next window opens; otherwise it could change the
    // clipboard in the middle of the second paste.
    ASSERT_TRUE(restores_done(std::chrono::hours(1)));
  }
}

TEST_F(Pasteboard, ANewerUserCopyAfterChordStartIsWhatComesBack) {
  mac::worker::park_snapshot();  // at chord start: "user clip"
  desktop::set_clipboard_text("newer");
  // The parked snapshot belongs to an older change count, so the paste has to take a fresh one,
  // "newer", before it writes "out".
  auto pasted = on_worker([] { return mac::worker::rich_paste({.plain = "out"}, keys::AppClass::Other); });
  ASSERT_TRUE(pasted);
  ASSERT_TRUE(restores_done(std::chrono::hours(1)));
  EXPECT_EQ(clip(), "newer");
}

TEST_F(Pasteboard, KeysThatCannotBePostedFailAndTheClipboardComesBackAtOnce) {
  desktop::set_permission(desktop::Permission::PostEvent, false);
  auto pasted = on_worker([] { return mac::worker::rich_paste({.plain = "out"}, keys::AppClass::Other); });
  auto copied = on_worker([] { return mac::worker::copy_selection(); }, [] { step_clock(); });
  // Given back before the first ASSERT, because a failing ASSERT leaves the test at once and later
  // tests would then be unable to post keys.
  desktop::set_permission(desktop::Permission::PostEvent, true);
  ASSERT_FALSE(pasted);
  EXPECT_EQ(pasted.error(), mac::worker::POST_FAILED);
  // No restores_done before this check: after a failed post the clipboard is put back without the
  // usual delay.
  EXPECT_EQ(clip(), "user clip");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), mac::worker::POST_FAILED);
}

}  // namespace
