// The hardware keyboard and mouse, what taps see of them (held modifiers, Secure Input, access,
// the disabled notices), and what a key window's text view makes of keys.
#include "desktop/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"
#include "desktop/text_view.h"

namespace {

using namespace desktop;

// The notices for a disabled tap are not among these bits, yet a tap with this mask still receives
// them.
constexpr std::uint64_t kEverything = event_mask_bit(kKeyDown) | event_mask_bit(kKeyUp) | event_mask_bit(kFlagsChanged) |
                                      event_mask_bit(kLeftMouseDown) | event_mask_bit(kRightMouseDown) |
                                      event_mask_bit(kOtherMouseDown);

// An active session tap of the process `pid` on a thread of its own that records what it sees.
class Recorder {
 public:
  // The default makes the tap one of this process. Another pid makes the desktop treat it as a
  // different process's tap, although its callback still runs here. The constructor waits until
  // the tap is enabled, so nothing sent afterwards is missed.
  explicit Recorder(int pid = static_cast<int>(::getpid())) {
    std::promise<TapId> made;
    thread_ = std::thread([&, pid] {
      loop_ = &current_run_loop();
      TapId id = create_tap_for(pid, TapLocation::Session, TapPlacement::Head, TapOptions::Active, kEverything,
                                [this](std::uint32_t type, const Event& e) -> std::optional<Event> {
                                  std::lock_guard lock(mutex_);
                                  Event seen = e;
                                  // The type is taken from the callback's argument, so that a
                                  // disabled notice is recorded under its own type whatever the
                                  // event itself says.
                                  seen.type = type;
                                  events_.push_back(seen);
                                  // Returned unchanged: the tap records but never swallows, so
                                  // keys go on to the window as if it were not there.
                                  return e;
                                });
      add_tap_to_current_run_loop(id);
      enable_tap(id, true);
      made.set_value(id);
      loop_->run();
    });
    id_ = made.get_future().get();
  }
  // The tap is removed while its loop still runs, then the loop is stopped and the thread joined.
  // The members that the callback uses are destroyed only after that.
  ~Recorder() {
    remove_tap(id_);
    loop_->stop();
    thread_.join();
  }
  TapId id() const { return id_; }
  // What the tap saw once every posted event has been routed and its loop has caught up.
  std::vector<Event> take() {
    // The flush covers routing, and the empty job posted behind the tap's remaining work covers
    // the tap's own thread; waiting for that job means the callback is done with everything sent
    // so far.
    flush_events();
    std::promise<void> idle;
    loop_->post([&] { idle.set_value(); });
    idle.get_future().wait();
    std::lock_guard lock(mutex_);
    // The list is emptied as it is handed over, so a second call returns only what came in
    // between.
    return std::exchange(events_, {});
  }

 private:
  std::thread thread_;
  RunLoop* loop_ = nullptr;
  TapId id_ = 0;
  std::mutex mutex_;
  std::vector<Event> events_;
};

// The parts of an event that the tests compare. Autorepeat is not among them, so a repeated
// key-down looks just like the first one here and needs a check of its own.
struct Seen {
  std::uint32_t type;
  std::uint64_t flags;
  std::uint16_t keycode;
  std::u16string text;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen(const std::vector<Event>& events) {
  std::vector<Seen> out;
  for (const auto& e : events) out.push_back({e.type, e.flags, e.keycode, e.text});
  return out;
}

TEST(DesktopKeyboard, TheFactoryMakesEventsAsThePlatformDoes) {
  struct Case {
    std::uint16_t keycode;
    bool down;
    std::uint64_t flags;
    // No value and an empty text differ: without a value the text is worked out from keycode and
    // flags, while an empty text is kept as it is.
    std::optional<std::u16string> text;
    Seen made;
  };
  // For a modifier key the flags passed in are those before it moves, and the event carries those
  // after: option coming up out of command and option leaves command. Shift changes the text, "k"
  // to "K" and "0" to ")", while command leaves "v" as it is.
  const Case cases[] = {
      {55, true, 0, std::nullopt, {kFlagsChanged, kFlagCommand, 55, u""}},                     // command down
      {58, false, kFlagCommand | kFlagAlternate, std::nullopt, {kFlagsChanged, kFlagCommand, 58, u""}},  // option up
      {62, true, 0, u"x", {kFlagsChanged, kFlagControl, 62, u""}},                             // right control: no text
      {40, true, 0, std::nullopt, {kKeyDown, 0, 40, u"k"}},
      {40, false, kFlagShift, std::nullopt, {kKeyUp, kFlagShift, 40, u"K"}},
      {29, true, kFlagShift, std::nullopt, {kKeyDown, kFlagShift, 29, u")"}},
      {9, true, kFlagCommand, std::nullopt, {kKeyDown, kFlagCommand, 9, u"v"}},
      {9, true, kFlagCommand, u"", {kKeyDown, kFlagCommand, 9, u""}},                          // text given: kept
      {0, true, 0, u"\u00e9", {kKeyDown, 0, 0, u"\u00e9"}},
      {36, true, 0, std::nullopt, {kKeyDown, 0, 36, u"\r"}},
      {51, true, 0, std::nullopt, {kKeyDown, 0, 51, u"\b"}},
      {117, true, 0, std::nullopt, {kKeyDown, 0, 117, u"\x7f"}},
      {123, true, 0, std::nullopt, {kKeyDown, 0, 123, u"\x1c"}},
      {126, true, 0, std::nullopt, {kKeyDown, 0, 126, u"\x1e"}},
      {10, true, 0, std::nullopt, {kKeyDown, 0, 10, u""}},                                     // the section key types none
      {0, true, 0, std::u16string(25, u'a'), {kKeyDown, 0, 0, std::u16string(20, u'a')}},      // at most 20 units
  };
  for (const auto& c : cases) {
    Event e = make_key_event(c.keycode, c.down, c.flags, c.text);
    EXPECT_EQ((Seen{e.type, e.flags, e.keycode, e.text}), c.made) << c.keycode;
  }
  EXPECT_TRUE(make_key_event(0, true, 0, std::nullopt, true).autorepeat);
  EXPECT_FALSE(make_key_event(0, false, 0, std::nullopt, true).autorepeat);  // only a key-down repeats
  EXPECT_EQ(make_mouse_down_event(MouseButton::Other, kFlagShift).type, kOtherMouseDown);
}

TEST(DesktopKeyboard, HeldModifiersGoWithEveryHardwareEvent) {
  Recorder tap;
  // hold_flags states the whole set to be held and sends one event for each modifier that differs
  // from the set before. From nothing to command and option that makes two events, with flags
  // building up in that order.
  hold_flags(kFlagCommand | kFlagAlternate);
  EXPECT_EQ(held_flags(), kFlagCommand | kFlagAlternate);
  press_hardware_key(40, true);
  press_hardware_key(40, true, 0, std::nullopt, true);
  // Flags given with a single key are added to the held ones for that key only. No shift event is
  // sent, and the mouse click after it carries command and option alone.
  type_hardware_key(0, kFlagShift, u"T");
  press_hardware_mouse(MouseButton::Right);
  hold_flags(kFlagAlternate);  // command comes up, option stays
  hold_flags(0);
  const std::uint64_t ca = kFlagCommand | kFlagAlternate;
  EXPECT_EQ(seen(tap.take()), (std::vector<Seen>{
                                  {kFlagsChanged, kFlagCommand, 55, u""},
                                  {kFlagsChanged, ca, 58, u""},
                                  {kKeyDown, ca, 40, u"k"},
                                  {kKeyDown, ca, 40, u"k"},
                                  {kKeyDown, ca | kFlagShift, 0, u"T"},
                                  {kRightMouseDown, ca, 0, u""},
                                  {kFlagsChanged, kFlagAlternate, 55, u""},
                                  {kFlagsChanged, 0, 58, u""},
                              }));
  // A modifier key pressed on its own is held as well, until it comes up.
  press_hardware_key(56, true);
  EXPECT_EQ(held_flags(), kFlagShift);
  press_hardware_key(56, false);
  EXPECT_EQ(held_flags(), 0u);
  // Waits until both shift events have gone through the tap, so that none is still on its way when
  // the recorder is taken down.
  tap.take();
}

TEST(DesktopKeyboard, SecureInputKeepsKeysFromOtherProcessesTaps) {
  int me = static_cast<int>(::getpid());
  Recorder mine(me);
  // Any pid other than our own will do: it makes this tap belong to a process that does not hold
  // Secure Input.
  Recorder other(me + 100000);
  set_secure_input(SecureInputHolder{me, ""});
  press_hardware_key(0, true);
  press_hardware_key(0, false);
  hold_flags(kFlagCommand);
  hold_flags(0);
  flush_events();  // taps are chosen as an event is routed, with Secure Input as it is then
  set_secure_input(std::nullopt);
  press_hardware_key(1, true);
  // The holder's own tap misses nothing: "a" down and up, command down and up, and "s" down make
  // five. The other tap gets three of these, without the two for "a".
  EXPECT_EQ(mine.take().size(), 5u);
  // The other process saw the modifiers, and keys only once Secure Input was off.
  EXPECT_EQ(seen(other.take()), (std::vector<Seen>{{kFlagsChanged, kFlagCommand, 55, u""},
                                                   {kFlagsChanged, 0, 55, u""},
                                                   {kKeyDown, 0, 1, u"s"}}));
}

TEST(DesktopKeyboard, SecureInputObserversAreToldEachChangeInOrder) {
  std::vector<std::pair<std::uint64_t, bool>> told;
  int calls = 0;
  // The observer is called directly from set_secure_input, so the results are read below without
  // flushing or pumping. Registering returns the current state, whose change number is the base
  // for those that follow.
  auto start = observe_secure_input([&](const SecureInputState& s) {
    told.emplace_back(s.change, s.holder.has_value());
    // Returning false ends the observation. The second call makes `calls` 2 and so returns false,
    // and the last two of the four changes below go untold.
    return ++calls < 2;  // wants two changes, then no more
  });
  set_secure_input(SecureInputHolder{77, ""});
  set_secure_input(std::nullopt);
  set_secure_input(SecureInputHolder{78, ""});
  set_secure_input(std::nullopt);
  EXPECT_EQ(told, (std::vector<std::pair<std::uint64_t, bool>>{{start.change + 1, true}, {start.change + 2, false}}));
}

TEST(DesktopKeyboard, RevokedAccessDisablesTapsAndPostingNeedsPostAccess) {
  Recorder tap;
  set_permission(Permission::ListenEvent, false);
  EXPECT_TRUE(is_tap_enabled(tap.id()));  // an active tap lives on Accessibility alone
  set_permission(Permission::Accessibility, false);
  EXPECT_FALSE(is_tap_enabled(tap.id()));
  enable_tap(tap.id(), true);
  EXPECT_FALSE(is_tap_enabled(tap.id()));  // refused while access is missing
  set_permission(Permission::Accessibility, true);
  set_permission(Permission::ListenEvent, true);
  enable_tap(tap.id(), true);
  EXPECT_TRUE(is_tap_enabled(tap.id()));

  // Nothing is flushed before access is given back, so the result relies on post_event checking
  // access at the moment of the call. Keycode 0 is lost for good, and only 1 from the hardware and
  // 2 from the later post arrive.
  set_permission(Permission::PostEvent, false);
  Event posted = make_key_event(0, true, 0);
  post_event(posted, TapLocation::Hid);   // dropped
  press_hardware_key(1, true);            // the hardware needs no access
  set_permission(Permission::PostEvent, true);
  post_event(make_key_event(2, true, 0), TapLocation::Hid);
  auto events = tap.take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].keycode, 1);
  EXPECT_EQ(events[1].keycode, 2);
}

TEST(DesktopKeyboard, TapDisabledNoticesForBothCauses) {
  Recorder tap;
  for (std::uint32_t notice : {kTapDisabledByUserInput, kTapDisabledByTimeout}) {
    // The call disables the tap and sends it the given notice. Exactly one event is then expected:
    // the notice itself, and not the key pressed after it.
    ASSERT_TRUE(disable_tap_with_notice(tap.id(), notice));
    EXPECT_FALSE(is_tap_enabled(tap.id()));
    press_hardware_key(0, true);  // a disabled tap sees no key
    auto events = tap.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, notice);
    // Enabled again so that the second cause also starts from a working tap.
    enable_tap(tap.id(), true);
  }
  // An id that belongs to no tap is reported by returning false.
  EXPECT_FALSE(disable_tap_with_notice(999999, kTapDisabledByTimeout));
}

TEST(DesktopTextView, CaretKeysMoveAndForwardDeleteDeletes) {
  struct Case {
    std::u16string text;
    TextRange selection;
    CaretMove move;
    std::size_t caret;
  };
  const std::u16string three = u"abc\nde\nfghij";  // lines start at 0, 4 and 7
  // Offsets count UTF-16 units. Up from 9 is column 2 of the last line, and the line "de" ends at
  // 6, so the caret stops there. PageDown from 1 goes two lines on in column 1, to 7 + 1 = 8. Home
  // and End go to the ends of the whole text, 0 and 12, not of the line.
  const Case cases[] = {
      {u"abc", {2, 0}, CaretMove::Left, 1},
      {u"abc", {0, 0}, CaretMove::Left, 0},
      {u"a\U0001F600", {3, 0}, CaretMove::Left, 1},  // a surrogate pair as one
      {u"\U0001F600b", {0, 0}, CaretMove::Right, 2},
      {u"abc", {1, 1}, CaretMove::Left, 1},          // a selection collapses to its start
      {u"abc", {1, 1}, CaretMove::Right, 2},         // or its end
      {u"abc", {3, 0}, CaretMove::Right, 3},
      {three, {9, 0}, CaretMove::Up, 6},             // column 2 cut to the short line's end
      {three, {2, 0}, CaretMove::Down, 6},
      {three, {1, 0}, CaretMove::Up, 0},             // past the first line: the start
      {three, {9, 0}, CaretMove::Down, 12},          // past the last line: the end
      {three, {5, 0}, CaretMove::Home, 0},
      {three, {5, 0}, CaretMove::End, 12},
      {three, {9, 0}, CaretMove::PageUp, 2},         // two lines a page
      {three, {5, 0}, CaretMove::PageUp, 0},
      {three, {1, 0}, CaretMove::PageDown, 8},
  };
  for (const auto& c : cases) {
    TextView view{c.text, c.selection};
    // The last argument is the number of lines in a page. Every move leaves an empty selection,
    // whatever was selected before.
    move_caret(view, c.move, 2);
    EXPECT_EQ(view.selection, (TextRange{c.caret, 0})) << static_cast<int>(c.move) << " from " << c.selection.location;
  }
  struct Deletion {
    std::u16string text;
    TextRange selection;
    std::u16string after;
  };
  // With nothing selected the character after the caret goes, and a surrogate pair goes whole; at
  // the end of the text nothing happens. A selection is deleted instead of the next character.
  const Deletion deletions[] = {
      {u"abc", {1, 0}, u"ac"}, {u"abc", {3, 0}, u"abc"}, {u"a\U0001F600c", {1, 0}, u"ac"}, {u"abcd", {1, 2}, u"ad"}};
  for (const auto& d : deletions) {
    TextView view{d.text, d.selection};
    delete_forward(view);
    EXPECT_EQ(view.text, d.after);
  }
}

class DesktopKeys : public ::testing::Test {
 protected:
  // A newly opened window comes to the front and receives the keys that follow, unless activation
  // is refused. Its id is kept so that TearDown can close it even when a test stops early.
  int open(const std::string& bundle, const std::string& text) {
    int id = open_window({bundle, "", "Window", "", "", text});
    opened_.push_back(id);
    return id;
  }
  std::string text_of(int window) {
    flush_events();
    main_loop().pump();
    // A window that does not exist reads as "?", so a comparison fails with a message instead of
    // reading an empty optional.
    return window_text(window).value_or("?");
  }
  void key(std::uint16_t keycode, std::uint64_t flags = 0, std::optional<std::u16string> text = std::nullopt) {
    press_hardware_key(keycode, true, flags, std::move(text));
    // The key-up gets no text of its own: it is made from the keycode, and the text given by the
    // test goes with the key-down only.
    press_hardware_key(keycode, false, flags, std::nullopt);
  }
  void TearDown() override {
    for (int id : opened_) close_window(id);
  }
  std::vector<int> opened_;
};

TEST_F(DesktopKeys, CaretKeysAndForwardDeleteInAWindow) {
  int w = open("com.example.notes", "hello");
  // The caret starts at the end, 5. Two steps left bring it to 3, and forward delete removes the
  // second "l", leaving "helo" for the ">" and "!" added at its ends.
  for (std::uint16_t k : {kKeyArrowLeft, kKeyArrowLeft, kKeyForwardDelete}) key(k);
  key(kKeyHome);
  key(0, 0, u">");
  key(kKeyEnd);
  key(0, 0, u"!");
  EXPECT_EQ(text_of(w), ">helo!");
}

TEST_F(DesktopKeys, AnApplicationTakingOneUnitAnEventKeepsTheFirst) {
  struct Case {
    std::string bundle;
    std::u16string typed;
    std::string kept;
  };
  const Case cases[] = {
      {"com.microsoft.Excel", u"hello", "h"},
      {"dev.zed.Zed", u"\U0001F600x", "\xF0\x9F\x98\x80"},  // a pair stays whole
      {"com.apple.TextEdit", u"hello", "hello"},
  };
  for (const auto& c : cases) {
    int w = open(c.bundle, "");
    // The whole string travels in one key event, which is the case that tells these applications
    // apart. One character per event would arrive complete in all of them.
    key(0, 0, c.typed);
    EXPECT_EQ(text_of(w), c.kept) << c.bundle;
  }
}

TEST_F(DesktopKeys, AnImageOnlyPasteReachesATextViewButNotATerminal) {
  int editor = open("com.apple.TextEdit", "");
  pasteboard_clear();
  pasteboard_write({PasteItem{{{kTypePng, "\x89PNG"}}}});
  key(kKeyV, kFlagCommand);
  // The bytes are U+FFFC in UTF-8, the character that stands for an attached object in text.
  EXPECT_EQ(text_of(editor), "\xEF\xBF\xBC");  // the attachment character
  int terminal = open("com.apple.Terminal", "$ ");
  key(kKeyV, kFlagCommand);
  EXPECT_EQ(text_of(terminal), "$ ");
  // The same terminal does paste once the pasteboard holds text, so it was the image that was
  // ignored and not the key.
  set_clipboard_text("ls");
  key(kKeyV, kFlagCommand);
  EXPECT_EQ(text_of(terminal), "$ ls");
}

TEST_F(DesktopKeys, KeyEquivalentsMatchOnKeycodeAndFlagsAndReturnPressesTheDefaultButton) {
  int own = create_own_window("selftest");
  opened_.push_back(own);
  int pasted = 0, pressed = 0;
  pasteboard_clear();  // what reaches the text view pastes nothing
  set_key_equivalent(u'v', kFlagCommand, [&] { ++pasted; });
  // Of these three keys only the first counts as the equivalent. It is recognised by its keycode
  // although it carries no text, while shift in addition or a different keycode is enough to miss
  // it.
  key(kKeyV, kFlagCommand, u"");                 // no text, as a posted cmd+V carries
  key(kKeyV, kFlagCommand | kFlagShift, u"");    // other flags: no match
  key(kKeyC, kFlagCommand, u"v");                // the text does not make it V
  EXPECT_EQ(text_of(own), "");
  EXPECT_EQ(pasted, 1);

  add_window_button(own, "Cancel", 1, [] {});
  // The number, not the order of adding, identifies a button: OK is added second as 0, and
  // choosing 0 as the default below makes Return press it.
  add_window_button(own, "OK", 0, [&] { ++pressed; });
  key(kKeyReturn);
  EXPECT_EQ(text_of(own), "\n");  // no default button yet: a line break
  set_window_default_button(own, 0);
  key(kKeyReturn);
  key(kKeyKeypadEnter);
  EXPECT_EQ(text_of(own), "\n");
  // Return and keypad Enter press the button once each. Their key-ups press nothing, and the text
  // keeps the single line break from before there was a default button.
  EXPECT_EQ(pressed, 2);
}

TEST_F(DesktopKeys, ScreenLockAndFocusLockRefuseActivation) {
  int first = open("com.example.first", "");
  int second = open("com.example.second", "");
  int first_pid = window_info(first)->pid;
  int second_pid = window_info(second)->pid;
  ASSERT_EQ(front_app()->pid, second_pid);

  set_screen_locked(true);
  // While the screen is locked, neither activating an application, making its window key nor
  // opening a new window changes what is in front. The new window is still created. The refused
  // requests are dropped and not carried out after unlocking.
  activate(first_pid);
  make_key_window(first);
  int third = open("com.example.third", "");
  EXPECT_EQ(front_app()->pid, second_pid);
  set_screen_locked(false);

  // The lock names the one process that may come forward. Both others are refused while the second
  // holds it; once it is passed to the first, that one can be activated.
  set_focus_lock(second_pid);
  activate(first_pid);
  EXPECT_EQ(front_app()->pid, second_pid);
  activate(window_info(third)->pid);
  EXPECT_EQ(front_app()->pid, second_pid);
  set_focus_lock(first_pid);
  activate(first_pid);  // the holder itself may come forward
  EXPECT_EQ(front_app()->pid, first_pid);
  set_focus_lock(std::nullopt);
  // With the lock gone, making a window key also brings its application to the front.
  make_key_window(third);
  EXPECT_EQ(front_app()->pid, window_info(third)->pid);
  opened_.push_back(third);
}

TEST_F(DesktopKeys, AWindowClosedByItsCloseBoxStaysAllocatedButHidden) {
  int w = open("com.example.doctor", "kept");
  EXPECT_TRUE(is_visible(w));
  // Closing only hides the window: its text can still be read by id, but it is missing from the
  // list of all windows until it is made key again.
  close_window(w);
  EXPECT_FALSE(is_visible(w));
  EXPECT_EQ(window_text(w), "kept");
  for (const auto& info : all_windows()) EXPECT_NE(info.id, w);
  make_key_window(w);  // shown again
  EXPECT_TRUE(is_visible(w));
  // Shown again, the window also has its application's focus back, under the same id as before.
  EXPECT_EQ(focused_window(window_info(w)->pid, 50)->id, w);
}

}  // namespace
