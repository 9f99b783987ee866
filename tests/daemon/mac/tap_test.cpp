/*
 * Runs the real event tap inside the test process and watches it from three sides: the messages it
 * sends to the worker, the text that reaches the front window and the typed text it records. The
 * tap is linked once to state that lives as long as the process, and it keeps running from test to
 * test. SetUp therefore resets the chord and typing state and drains old messages. Events pass
 * through the tap on another thread, so helpers flush posted events before they read a result, and
 * shared state is read under its mutex.
 */
#include "daemon/mac/tap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "daemon/keys/recognise.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/tap_callback.h"
#include "daemon/keys/tap_links.h"
#include "daemon/mac/typed.h"
#include "desktop/apps.h"
#include "desktop/event.h"
#include "desktop/keyboard.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"
#include "tests/support/main_queue.h"
#include "tests/support/running.h"

namespace {

constexpr std::uint64_t CMD = 0x100000, ALT = 0x80000;

// The shared state the tap is linked to, as the daemon's State holds it.
struct Shared {
  // Guards `tap`. A test may hold it to make the tap find its state busy; the tap then lets the
  // key through without waiting.
  std::mutex tap_mutex;
  keys::TapState tap;
  std::mutex typed_mutex;
  subject::TypedText typed;
  std::atomic<bool> auto_paused{false};
  keys::TapCounters counters;
  sys::Receiver<worker::WorkerMsg> worker_rx;
  std::mutex notes_mutex;
  std::vector<std::string> notes;
};

Shared& shared() {
  // Never deleted: the tap holds plain pointers into this object and runs until the process ends,
  // so the object must outlast static destruction as well.
  static auto* s = new Shared();
  return *s;
}

void note(std::string text) {
  // Called from the tap's side while a test may be reading the list, hence the lock.
  std::lock_guard lock(shared().notes_mutex);
  shared().notes.push_back(std::move(text));
}

// Both TapStart and the fixture call this, in whichever order they run. A second link would bring
// a new channel, and messages already sent to the old one would be lost to the tests.
void link_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto [tx, rx] = sys::channel<worker::WorkerMsg>();
    shared().worker_rx = std::move(rx);
    mac::app::TapLinks links;
    links.worker_tx = std::move(tx);
    links.tap_mutex = &shared().tap_mutex;
    links.tap = &shared().tap;
    links.typed_mutex = &shared().typed_mutex;
    links.typed = &shared().typed;
    links.auto_paused = &shared().auto_paused;
    links.counters = &shared().counters;
    links.note_slow = [](const char* kind, std::uint64_t) { note(std::string("slow ") + kind); };
    links.note_disabled = [](const char* why) { note(std::string("disabled ") + why); };
    mac::app::set_tap_links(std::move(links));
  });
}

// Turns a message into text for comparison: a chord a1 released with command still down reads
// "ChordFire(a1,cmd)", and a tap started without error reads "TapStarted()".
std::string describe(const worker::WorkerMsg& m) {
  if (std::holds_alternative<worker::msg::ChordStart>(m)) return "ChordStart";
  if (auto* p = std::get_if<worker::msg::ChordPreview>(&m)) return "ChordPreview(" + p->keys.text() + ")";
  if (auto* f = std::get_if<worker::msg::ChordFire>(&m))
    return "ChordFire(" + f->keys.text() + (f->mods.cmd ? ",cmd" : "") + (f->mods.alt ? ",alt" : "") + ")";
  if (std::holds_alternative<worker::msg::TapStarted>(m))
    return "TapStarted(" + std::get<worker::msg::TapStarted>(m).error.value_or("") + ")";
  return "other";
}

// Returns what came in since the last call and empties the channel. The flush makes sure that keys
// posted before the call have been through the tap; without it their messages could show up in the
// next call.
std::vector<std::string> messages() {
  desktop::flush_events();
  std::vector<std::string> out;
  while (auto m = shared().worker_rx.try_recv()) out.push_back(describe(*m));
  return out;
}

// Posts at the hardware end, ahead of the session, so the tap treats the event as the user's own
// key.
void hardware(std::uint32_t type, std::uint16_t keycode, std::uint64_t flags, std::u16string text = {}) {
  desktop::Event e;
  e.type = type;
  e.keycode = keycode;
  e.flags = flags;
  e.text = std::move(text);
  desktop::post_event(e, desktop::TapLocation::Hid);
}

// Each character is a key-down and a key-up, two runs of the tap; the counts expected in later
// tests rest on that. The keycode is 0 throughout, so the characters differ by their text alone.
void type_keys(const std::u16string& text, std::uint64_t flags = 0) {
  for (char16_t c : text) {
    hardware(desktop::kKeyDown, 0, flags, std::u16string(1, c));
    hardware(desktop::kKeyUp, 0, flags, std::u16string(1, c));
  }
}

// Flushes before it locks, because the tap needs the same mutex to record typing. The mutex is not
// recursive: a test that already holds it must read the field directly.
std::string typed_text() {
  desktop::flush_events();
  std::lock_guard lock(shared().typed_mutex);
  return shared().typed.text;
}

class Tap : public ::testing::Test {
 protected:
  void SetUp() override {
    link_once();
    // Succeeds when the tap already runs, so every test can ask for it.
    ASSERT_TRUE(mac::app::start_tap());
    window_ = desktop::open_window({"com.apple.TextEdit", "", "Notes", "", "", ""});
    // Handles the notice of the new window's activation now. It empties the typed text, and coming
    // later it could wipe what a test has just typed.
    desktop::main_loop().pump();
    {
      std::lock_guard lock(shared().tap_mutex);
      shared().tap = keys::TapState{};
    }
    {
      std::lock_guard lock(shared().typed_mutex);
      shared().typed = {};
    }
    // Drops whatever an earlier test left in the channel.
    messages();
  }
  void TearDown() override { desktop::close_window(window_); }
  std::string window_text() {
    desktop::flush_events();
    // The window must be open, as the optional is read without a check.
    return *desktop::window_text(window_);
  }
  int window_ = 0;
};

// Runs first: it sees the process before any tap exists.
TEST(TapStart, NeedsAccessAndStartsOnce) {
  // The refusals below can be seen only before the first start, so under another test order there
  // is nothing left to check.
  if (mac::app::tap_running()) GTEST_SKIP() << "a tap already runs in this process";
  auto unlinked = mac::app::start_tap();
  ASSERT_FALSE(unlinked);
  EXPECT_EQ(unlinked.error(), mac::app::TAP_NOT_LINKED_ERROR);
  link_once();
  desktop::set_permission(desktop::Permission::Accessibility, false);
  desktop::set_permission(desktop::Permission::ListenEvent, false);
  auto refused = mac::app::start_tap();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), mac::app::TAP_ACCESS_ERROR);
  EXPECT_FALSE(mac::app::tap_running());
  // Reports its outcome as a message. A refused start does not use up the one start: the same call
  // succeeds below once both permissions are back.
  mac::app::tap_start_once();
  EXPECT_EQ(messages(), (std::vector<std::string>{std::string("TapStarted(") + mac::app::TAP_ACCESS_ERROR + ")"}));

  desktop::set_permission(desktop::Permission::Accessibility, true);
  desktop::set_permission(desktop::Permission::ListenEvent, true);
  mac::app::tap_start_once();
  EXPECT_EQ(messages(), (std::vector<std::string>{"TapStarted()"}));
  auto handle = mac::app::tap_handle();
  EXPECT_NE(handle, 0u);
  EXPECT_TRUE(mac::app::start_tap());
  EXPECT_EQ(mac::app::tap_handle(), handle);  // no second tap
}

// Plays one chord key by key. Command and option together begin it, a and 1 extend it to "a1", and
// releasing option fires it. The window and the typed text stay empty throughout.
TEST_F(Tap, HardwareChordIsSwallowedAndReported) {
  desktop::hold_flags(CMD);
  desktop::hold_flags(CMD | ALT);
  desktop::press_hardware_key(0, true);  // a
  desktop::press_hardware_key(0, false);
  desktop::press_hardware_key(18, true);  // 1
  desktop::hold_flags(CMD);                // alt up first: the chord fires with cmd still down
  desktop::press_hardware_key(18, false);  // the digit's key-up after the release: still swallowed
  desktop::hold_flags(0);
  EXPECT_EQ(messages(), (std::vector<std::string>{"ChordStart", "ChordPreview(a)", "ChordPreview(a1)",
                                                  "ChordFire(a1,cmd)"}));
  EXPECT_EQ(window_text(), "");
  EXPECT_EQ(typed_text(), "");
  std::lock_guard lock(shared().tap_mutex);
  // The late key-up of the digit has been accounted for, so no key is left marked as held for the
  // next chord.
  EXPECT_TRUE(shared().tap.held.none());
}

TEST_F(Tap, OurOwnEventsPassUntouchedInTheMiddleOfAChord) {
  hardware(desktop::kFlagsChanged, 58, CMD | ALT);
  type_keys(u"a", CMD | ALT);
  EXPECT_EQ(messages(), (std::vector<std::string>{"ChordStart", "ChordPreview(a)"}));
  // Types through the program's own injection while the chord is open. The tap has to tell these
  // events from the user's, or "hello" would be swallowed and added to the chord.
  ASSERT_TRUE(mac::inject::type_text("hello"));
  EXPECT_EQ(window_text(), "hello");
  EXPECT_EQ(messages(), std::vector<std::string>{});
  EXPECT_EQ(typed_text(), "");
  {
    std::lock_guard lock(shared().tap_mutex);
    EXPECT_EQ(shared().tap.chord.text(), "a");
    EXPECT_TRUE(shared().tap.chord_active);
  }
  // Both modifiers go up in one event, so the chord fires without ",cmd" or ",alt".
  hardware(desktop::kFlagsChanged, 58, 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{"ChordFire(a)"}));
}

// Follows the typed text through what edits and what empties it: delete takes off one character,
// while a click, a shortcut, a change of application and Secure Input each clear it.
TEST_F(Tap, TypingOutsideChordsFeedsTheTypedText) {
  type_keys(u"hi there");
  EXPECT_EQ(window_text(), "hi there");
  EXPECT_EQ(typed_text(), "hi there");
  hardware(desktop::kKeyDown, 51, 0, u"\x7f");
  EXPECT_EQ(window_text(), "hi ther");
  EXPECT_EQ(typed_text(), "hi ther");
  hardware(desktop::kLeftMouseDown, 0, 0);
  desktop::flush_events();
  EXPECT_EQ(typed_text(), "");
  type_keys(u"ok");
  hardware(desktop::kKeyDown, 8, CMD, u"c");  // a shortcut
  desktop::flush_events();
  EXPECT_EQ(typed_text(), "");
  type_keys(u"again");
  desktop::flush_events();
  EXPECT_EQ(typed_text(), "again");
  // Another application comes to the front: the activation notice runs on the main queue.
  mac::app::observe_activation();
  int other = desktop::open_window({"com.apple.Terminal", "", "zsh", "", "", ""});
  // Serves the main queue while it waits, since the notice that clears the text could not run
  // otherwise.
  EXPECT_TRUE(qmtest::serve_main_until([&] { return typed_text().empty(); })) << typed_text();
  desktop::close_window(other);
  desktop::activate(desktop::window_info(window_)->pid);
  // Coming back to the first window raises a notice of its own; it is handled before "abc" is
  // typed, so that it cannot clear the text later.
  desktop::main_loop().pump();
  // While Secure Input is on, keys do not reach the tap and anything fed empties the buffer.
  type_keys(u"abc");
  desktop::set_secure_input(desktop::SecureInputHolder{4242, ""});
  type_keys(u"pw");
  // The click still reaches the tap, and it is then that "abc" is dropped and Secure Input noted.
  // The keys "pw" are never recorded.
  hardware(desktop::kLeftMouseDown, 0, 0);
  desktop::flush_events();
  {
    std::lock_guard lock(shared().typed_mutex);
    EXPECT_EQ(shared().typed.text, "");
    EXPECT_TRUE(shared().typed.secure_input);
  }
  desktop::set_secure_input(std::nullopt);
  // The first key after Secure Input ends clears the flag and is itself recorded.
  type_keys(u"d");
  desktop::flush_events();
  std::lock_guard lock(shared().typed_mutex);
  EXPECT_EQ(shared().typed.text, "d");
  EXPECT_FALSE(shared().typed.secure_input);
}

TEST_F(Tap, BusyStatePassesTheKeyAndCountsIt) {
  hardware(desktop::kFlagsChanged, 58, CMD | ALT);
  messages();
  auto before = shared().counters.contended.load();
  {
    std::lock_guard lock(shared().tap_mutex);
    type_keys(u"x", CMD | ALT);
    // Inside the lock on purpose: both events of x must pass through the tap while the mutex is
    // held, which gives the two contended runs counted below.
    desktop::flush_events();
  }
  EXPECT_EQ(shared().counters.contended.load(), before + 2);
  EXPECT_EQ(messages(), std::vector<std::string>{});
  hardware(desktop::kFlagsChanged, 58, 0);
  // The x was passed on and never joined the chord, so releasing the modifiers fires an empty one.
  EXPECT_EQ(messages(), (std::vector<std::string>{"ChordFire()"}));
}

TEST_F(Tap, AutoPausedSendsNothingAndLetsKeysThrough) {
  // SetUp does not reset this flag, so the test has to clear it again itself.
  shared().auto_paused = true;
  hardware(desktop::kFlagsChanged, 58, ALT);
  hardware(desktop::kFlagsChanged, 55, CMD | ALT);
  type_keys(u"q", CMD | ALT);
  hardware(desktop::kFlagsChanged, 55, 0);
  EXPECT_EQ(messages(), std::vector<std::string>{});
  shared().auto_paused = false;
  // The desktop inserts nothing for a key with command down; the key reached it unswallowed.
  std::lock_guard lock(shared().tap_mutex);
  EXPECT_TRUE(shared().tap.held.none());
  EXPECT_FALSE(shared().tap.chord_active);
}

TEST_F(Tap, DisabledTapIsEnabledAgainAndReported) {
  for (auto [type, why] : {std::pair{desktop::kTapDisabledByTimeout, "timeout"},
                           std::pair{desktop::kTapDisabledByUserInput, "user"}}) {
    SCOPED_TRACE(why);
    {
      // Emptied in each round, or the note from the timeout round would satisfy the wait of the
      // next one.
      std::lock_guard lock(shared().notes_mutex);
      shared().notes.clear();
    }
    ASSERT_TRUE(desktop::disable_tap_with_notice(mac::app::tap_handle(), type));
    // The notice reaches the tap's own run loop, which enables the tap and then reports it. A run
    // of the tap that took 5 ms or more (a busy machine) also notes that it was slow, after its
    // report: only the reports of a disabled tap are looked at.
    auto disabled_notes = [] {
      std::lock_guard lock(shared().notes_mutex);
      std::vector<std::string> out;
      for (const auto& n : shared().notes)
        if (n.rfind("disabled ", 0) == 0) out.push_back(n);
      return out;
    };
    EXPECT_TRUE(qmtest::wait_until([&] { return !disabled_notes().empty(); }, std::chrono::seconds(5)));
    // May be checked straight after the wait, because the tap is enabled before the note is
    // written.
    EXPECT_TRUE(desktop::is_tap_enabled(mac::app::tap_handle()));
    EXPECT_EQ(disabled_notes(), (std::vector<std::string>{std::string("disabled ") + why}));
  }
  // Keys reach the tap again.
  type_keys(u"ok");
  EXPECT_EQ(typed_text(), "ok");
}

TEST_F(Tap, EveryRunIsCountedInTheHistogram) {
  // Sums all buckets, since which one a run falls into depends on how long it took.
  auto total = [] {
    std::uint64_t n = 0;
    for (const auto& b : shared().counters.latency) n += b.load();
    return n;
  };
  auto before = total();
  type_keys(u"ab");
  desktop::flush_events();
  // Two characters with a key-down and a key-up each make four runs.
  EXPECT_EQ(total(), before + 4);
}

}  // namespace
