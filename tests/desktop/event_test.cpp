/*
 * Drives the simulated desktop inside the test process: keys pass through event taps to the text
 * of the window in front, and run loops, the pasteboard and permissions are tested on their own.
 * Taps live on threads with run loops of their own, while the test acts as the main thread. Events
 * travel asynchronously, so a test must flush them and then pump the main loop before it reads a
 * window's text. The tap time-out, pasteboard and permissions are shared by the whole process, and
 * tests that change them have to set what they rely on.
 */
#include "desktop/event.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/apps.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"
#include "desktop/text_view.h"
#include "tests/support/running.h"

namespace {

using namespace desktop;

// Taps here ask for key-downs and key-ups only. The notice that a tap was disabled has no bit in
// the mask and is delivered anyway, as the slow tap's test depends on.
constexpr std::uint64_t kKeys = event_mask_bit(kKeyDown) | event_mask_bit(kKeyUp);

// A thread that owns a run loop with one tap on it, as the daemon's tap thread does.
class TapThread {
 public:
  // Returns only once the tap is enabled, so a key typed right after construction already meets
  // it. The thread borrows the constructor's arguments by reference, which works because the
  // constructor waits on the future until the thread has finished with them.
  TapThread(TapLocation location, TapPlacement placement, TapOptions options, TapCallback callback) {
    std::promise<TapId> made;
    thread_ = std::thread([&, callback = std::move(callback)]() mutable {
      // Must be called on the new thread, since it gives the loop of the calling thread. It is
      // stored before the promise is fulfilled, so the destructor finds it set.
      loop_ = &current_run_loop();
      TapId id = create_tap(location, placement, options, kKeys, std::move(callback));
      add_tap_to_current_run_loop(id);
      enable_tap(id, true);
      made.set_value(id);
      loop_->run();
    });
    id_ = made.get_future().get();
  }
  // The tap goes first, so that no event is handed to a loop about to stop and left waiting for an
  // answer. Then the loop is stopped, which lets the thread end and be joined.
  ~TapThread() {
    remove_tap(id_);
    loop_->stop();
    thread_.join();
  }
  TapId id() const { return id_; }

 private:
  // The thread is started in the constructor's body, after loop_ and id_ have received their
  // initial values, so those cannot overwrite what the thread stores.
  std::thread thread_;
  RunLoop* loop_ = nullptr;
  TapId id_ = 0;
};

// Callbacks of several taps run on several threads and add to the same list, hence the lock.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> seen;
  void add(std::string s) {
    std::lock_guard lock(mutex);
    seen.push_back(std::move(s));
  }
};

class DesktopEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = open_window({"com.example.editor", "", "Notes", "", "", ""});
    // The time-out is one value for the whole process; setting it here undoes what another test
    // may have left. A full second keeps a busy machine from timing out taps that are not meant to
    // be slow.
    set_tap_timeout_ms(1000);
  }
  void TearDown() override { close_window(window_); }
  // Flushing waits until the posted events have been routed through the taps, and pumping then
  // runs the main thread's share of the work. Some tests call this just for the waiting and ignore
  // the text.
  std::string typed() {
    flush_events();
    main_loop().pump();
    return *window_text(window_);
  }
  int window_ = 0;
};

void type_text(const std::u16string& text) {
  // Each UTF-16 unit becomes a key-down and a key-up with keycode 0, the character coming from the
  // text alone. A character outside the basic plane would be split over two keys.
  for (char16_t c : text) {
    type_hardware_key(0, 0, std::u16string(1, c), true);
    type_hardware_key(0, 0, std::u16string(1, c), false);
  }
}

TEST_F(DesktopEvents, TapsRunHardwareFirstThenSessionHeadsBeforeTails) {
  Recorder rec;
  auto named = [&](std::string name) {
    return [&rec, name](std::uint32_t type, const Event& e) -> std::optional<Event> {
      if (type == kKeyDown) rec.add(name);
      return e;
    };
  };
  // The taps are created in nearly the reverse of the order expected below, so the result must
  // come from location and placement and not from the order of creation.
  TapThread session_tail(TapLocation::Session, TapPlacement::Tail, TapOptions::Active, named("session-tail"));
  TapThread session_head(TapLocation::Session, TapPlacement::Head, TapOptions::Active, named("session-head"));
  TapThread hid(TapLocation::Hid, TapPlacement::Tail, TapOptions::Active, named("hid"));
  type_text(u"a");
  EXPECT_EQ(typed(), "a");
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"hid", "session-head", "session-tail"}));

  // Posted at the session location, the event skips the hardware-level taps.
  rec.seen.clear();
  // Left at its defaults, the event counts as a key-down: the taps record nothing else, and the
  // window types its text.
  Event e;
  e.text = u"b";
  post_event(e, TapLocation::Session);
  EXPECT_EQ(typed(), "ab");
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"session-head", "session-tail"}));
}

TEST_F(DesktopEvents, ActiveTapSwallowsOrChangesListenOnlyOnlyWatches) {
  Recorder rec;
  // The filter matches on text, so it treats the key-up like the key-down. Of "axu" it lets "a"
  // through, drops "x" and turns "u" into "U"; the listener stands behind it and sees just what is
  // left.
  TapThread filter(TapLocation::Session, TapPlacement::Head, TapOptions::Active,
                   [](std::uint32_t, const Event& e) -> std::optional<Event> {
                     if (e.text == u"x") return std::nullopt;
                     if (e.text == u"u") {
                       Event upper = e;
                       upper.text = u"U";
                       return upper;
                     }
                     return e;
                   });
  TapThread listener(TapLocation::Session, TapPlacement::Tail, TapOptions::ListenOnly,
                     [&](std::uint32_t type, const Event& e) -> std::optional<Event> {
                       if (type == kKeyDown) rec.add(std::string(1, static_cast<char>(e.text[0])));
                       return std::nullopt;  // ignored: a listener cannot swallow
                     });
  type_text(u"axu");
  EXPECT_EQ(typed(), "aU");
  // The listener's loop runs on its own thread: wait until it has seen the two keys that passed.
  qmtest::wait_until([&] {
    std::lock_guard lock(rec.mutex);
    return rec.seen.size() >= 2;
  });
  std::lock_guard lock(rec.mutex);
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"a", "U"}));
}

TEST_F(DesktopEvents, SlowTapIsDisabledAndToldSo) {
  set_tap_timeout_ms(50);
  std::atomic<bool> told{false};
  std::atomic<int> calls{0};
  // The first call sleeps 200 ms against a time-out of 50 ms, so its answer, which would swallow
  // the key, comes too late to count. Later calls answer at once.
  TapThread slow(TapLocation::Session, TapPlacement::Head, TapOptions::Active,
                 [&](std::uint32_t type, const Event& e) -> std::optional<Event> {
                   if (type == kTapDisabledByTimeout) {
                     told = true;
                     return e;
                   }
                   if (calls++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                   return std::nullopt;
                 });
  type_hardware_key(0, 0, u"q");
  EXPECT_EQ(typed(), "q");  // passed on unchanged after the time-out
  EXPECT_FALSE(is_tap_enabled(slow.id()));
  // The tap's thread may still be asleep when "q" has already arrived, so the notice has to be
  // waited for.
  EXPECT_TRUE(qmtest::wait_until([&] { return told.load(); }));
  type_hardware_key(0, 0, u"r");
  EXPECT_EQ(typed(), "qr");  // a disabled tap sees nothing
  EXPECT_EQ(calls.load(), 1);
  // Enabled again with the usual time-out: with 50 ms, a busy machine that wakes the tap's thread
  // late would time it out once more and pass the key on.
  set_tap_timeout_ms(1000);
  enable_tap(slow.id(), true);
  type_hardware_key(0, 0, u"s");
  EXPECT_EQ(typed(), "qr");  // enabled again, it swallows
}

TEST_F(DesktopEvents, UserDataReachesEveryTap) {
  std::atomic<std::int64_t> seen{0};
  TapThread tap(TapLocation::Session, TapPlacement::Head, TapOptions::Active,
                [&](std::uint32_t, const Event& e) -> std::optional<Event> {
                  seen = e.user_data;
                  return e;
                });
  Event e;
  e.text = u"m";
  e.user_data = 0x514D4F57;
  // Posted at the hardware level, the event still passes the session taps, and its user data
  // arrives there unchanged.
  post_event(e, TapLocation::Hid);
  EXPECT_EQ(typed(), "m");
  EXPECT_EQ(seen.load(), 0x514D4F57);
}

TEST_F(DesktopEvents, TextViewKeys) {
  struct Case {
    std::uint16_t keycode;
    std::uint64_t flags;
    std::u16string text;
  };
  // Return and keypad Enter both give a line break, and a tab is typed as it is. Delete takes back
  // "x", and later the whole emoji although that is two UTF-16 units. Control+K and command+Z type
  // nothing, which leaves "hi", break, tab, break and "!".
  const Case keys[] = {
      {0, 0, u"h"},  {0, 0, u"i"},          {kKeyReturn, 0, u"\r"},       {kKeyTab, 0, u"\t"},
      {0, 0, u"x"},  {kKeyDelete, 0, u""},  {kKeyKeypadEnter, 0, u"\x03"}, {0, kFlagControl, u"k"},
      {0, kFlagCommand, u"z"},              {0, 0, u"\U0001F600"},         {kKeyDelete, 0, u""},
      {0, 0, u"!"},
  };
  for (const auto& k : keys) type_hardware_key(k.keycode, k.flags, k.text);
  EXPECT_EQ(typed(), "hi\n\t\n!");
}

TEST_F(DesktopEvents, CopyAndPasteThroughThePasteboard) {
  set_window_text(window_, "hello world");
  // A range is a start and a length: {6, 5} covers "world" in "hello world", and {0, 5} below
  // covers "hello".
  select_window_text(window_, {6, 5});
  type_hardware_key(kKeyC, kFlagCommand, u"c");
  typed();
  EXPECT_EQ(pasteboard_plain_text(pasteboard_items()), "world");

  select_window_text(window_, {0, 5});
  type_hardware_key(kKeyV, kFlagCommand, u"v");
  EXPECT_EQ(typed(), "world world");

  pasteboard_clear();
  // With only HTML on the pasteboard, its plain text is pasted: tags are dropped and &amp; becomes
  // "&". The caret stands at 5 after the first paste, so "a & b" lands there and moves the caret
  // to 10, where "!" goes next.
  pasteboard_write({PasteItem{{{kTypeHtml, "<p>a &amp; <b>b</b></p>"}}}});
  type_hardware_key(kKeyV, kFlagCommand, u"v");
  EXPECT_EQ(typed(), "worlda & b world");  // the caret stood after the first paste

  // The Paste action of a window's Edit menu does what the text view's own cmd+V does.
  set_clipboard_text("!");
  paste_into_window(window_);
  EXPECT_EQ(*window_text(window_), "worlda & b! world");
}

TEST(DesktopTextView, DeleteBackwardTakesOneCharacterOrTheSelection) {
  struct Case {
    std::u16string text;
    TextRange selection;
    std::u16string after;
  };
  const Case cases[] = {
      {u"ab", {2, 0}, u"a"},
      {u"a\U0001F600", {3, 0}, u"a"},        // a surrogate pair goes whole
      {std::u16string(u"ab") + char16_t(0xDC00), {3, 0}, u"ab"},  // a lone low surrogate alone
      {u"hello", {1, 3}, u"ho"},
      {u"", {0, 0}, u""},
      {u"ab", {9, 0}, u"a"},                   // a caret past the end is clamped
  };
  for (const auto& c : cases) {
    TextView view{c.text, c.selection};
    delete_backward(view);
    EXPECT_EQ(view.text, c.after);
  }
}

TEST(DesktopRunLoops, TheMainThreadIsFoundWithoutBeingMarked) {
  EXPECT_TRUE(is_main_thread());
  EXPECT_TRUE(main_loop().is_owner_thread());
  // A job posted to the main queue from another thread runs here, on the main thread.
  std::atomic<bool> ran_on_main{false};
  // The thread is joined before the loop is pumped, so the job is certainly queued by then and a
  // single pump runs it.
  std::thread([&] {
    EXPECT_FALSE(is_main_thread());
    EXPECT_FALSE(main_loop().is_owner_thread());
    post_main([&] { ran_on_main = is_main_thread(); });
  }).join();
  main_loop().pump();
  EXPECT_TRUE(ran_on_main);
}

TEST(DesktopRunLoops, ALoopReadsItsOwnSocketsBetweenItsJobsUntilOneCloses) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  std::mutex mutex;
  std::string seen;  // what the loop's thread read and ran, in order
  auto note = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    seen += what;
  };
  auto now_seen = [&] {
    std::lock_guard lock(mutex);
    return seen;
  };
  std::atomic<bool> watching{true};
  std::promise<RunLoop*> made;
  std::thread owner([&] {
    RunLoop& loop = current_run_loop();
    // The handler's result decides whether the socket stays watched: true keeps it, false ends the
    // watch. This handler also owns its end of the pair and closes it before returning false.
    loop.watch(pair[0], [&, fd = pair[0]] {
      char buffer[64];
      // The read must not block, or a wake-up without data would hold up every other job of this
      // loop. Such a wake-up gives EAGAIN and keeps the watch; an end of stream or another error
      // falls through to the close.
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        note(std::string(buffer, static_cast<std::size_t>(n)));
        return true;
      }
      if (n < 0 && errno == EAGAIN) return true;
      ::close(fd);
      watching = false;
      return false;
    });
    made.set_value(&loop);
    loop.run();
  });
  RunLoop* loop = made.get_future().get();
  // Bytes wake the sleeping loop; a job between them keeps its place.
  ASSERT_EQ(::send(pair[1], "a", 1, MSG_NOSIGNAL), 1);
  // Bytes and jobs reach the loop by different ways, so each step is waited for before the next is
  // sent. Otherwise the order in `seen` would be left to chance.
  ASSERT_TRUE(qmtest::wait_until([&] { return now_seen() == "a"; })) << now_seen();
  loop->post([&] { note("J"); });
  ASSERT_TRUE(qmtest::wait_until([&] { return now_seen() == "aJ"; })) << now_seen();
  ASSERT_EQ(::send(pair[1], "b", 1, MSG_NOSIGNAL), 1);
  ASSERT_TRUE(qmtest::wait_until([&] { return now_seen() == "aJb"; })) << now_seen();
  // The other end closing ends the watch; the loop goes on with its jobs.
  ::close(pair[1]);
  ASSERT_TRUE(qmtest::wait_until([&] { return !watching.load(); }));
  loop->post([&] { note("K"); });
  ASSERT_TRUE(qmtest::wait_until([&] { return now_seen() == "aJbK"; })) << now_seen();
  loop->stop();
  owner.join();
}

TEST(DesktopPasteboard, ChangeCountAndPlainText) {
  auto start = pasteboard_change_count();
  pasteboard_clear();
  pasteboard_write({PasteItem{{{kTypePlainText, "x"}, {kTypeHtml, "<b>x</b>"}}}});
  // Clearing counts as one change and writing as another, even though the write put two types on
  // the pasteboard as a single item.
  EXPECT_EQ(pasteboard_change_count(), start + 2);
  ASSERT_EQ(pasteboard_items().size(), 1u);
  EXPECT_EQ(*pasteboard_items()[0].find(kTypeHtml), "<b>x</b>");

  struct Case { std::vector<PasteItem> items; std::optional<std::string> plain; };
  const Case cases[] = {
      {{}, std::nullopt},
      {{PasteItem{{{kTypePng, "\x89PNG"}}}}, std::nullopt},
      {{PasteItem{{{kTypeRtf, "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 caf\\'e9\\par \\b bold\\b0  \\u8594?}"}}}},
       "caf\xc3\xa9\nbold \xe2\x86\x92"},
      {{PasteItem{{{kTypeHtml, "<table><tr><td>1 &lt; 2</td></tr></table>"}}}}, "1 < 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(pasteboard_plain_text(c.items), c.plain);
}

TEST(DesktopSystem, PermissionRequestsNeverBlock) {
  set_grant_on_request(false);
  set_permission(Permission::ListenEvent, false);
  set_permission(Permission::Accessibility, false);
  EXPECT_FALSE(request(Permission::ListenEvent));
  // Without permission no tap is made, and the id returned is 0.
  EXPECT_EQ(create_tap(TapLocation::Session, TapPlacement::Head, TapOptions::ListenOnly, kKeys,
                       [](std::uint32_t, const Event& e) -> std::optional<Event> { return e; }),
            0u);
  set_grant_on_request(true);
  EXPECT_TRUE(request(Permission::ListenEvent));
  EXPECT_TRUE(preflight(Permission::ListenEvent));
  // Permissions belong to the whole process, so Accessibility is given back here for tests that
  // run afterwards and need active taps.
  set_permission(Permission::Accessibility, true);
}

}  // namespace
