/*
 * Tests how keyboard events become chords and saves. An event first meets screen, which settles
 * mouse clicks, the program's own events and tap-disabled notices without any state. The rest go
 * to decide, which updates a TapState and returns a Verdict: whether to swallow the event, a
 * message for the worker and a code for the typed text. check_rows applies one event to a prepared
 * state, and run sends whole sequences through both functions with one state, each comparing short
 * strings. The last test covers the key table that gives each keycode its character and class.
 */
#include "daemon/keys/recognise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "daemon/msg/key_table.h"
#include "daemon/keys/typed_feed.h"

namespace {

using namespace keys;

constexpr std::uint64_t CMD = FLAG_CMD, ALT = FLAG_ALT, CTRL = FLAG_CTRL, SHIFT = FLAG_SHIFT;
// A chord needs both of these down; an extra shift does not prevent it.
constexpr std::uint64_t SUPER = CMD | ALT;
// A fixed time handed to decide, so that the text of ChordFire can be predicted. It prints as
// 12.345, which is 12 seconds and 345 nanoseconds, not a decimal fraction.
constexpr worker::Instant AT{12, 345};

// Keycodes of the US layout used below.
constexpr std::uint16_t K_A = 0, K_S = 1, K_C = 8, K_B = 11, K_1 = 18, K_EQUAL = 24, K_MINUS = 27,
                        K_RETURN = 36, K_TAB = 48, K_SPACE = 49, K_DELETE = 51, K_ESCAPE = 53,
                        K_LEFT = 123;

TapEvent flags(std::uint64_t f) { return {EVENT_FLAGS_CHANGED, f, 0, false, 0, {}}; }
// The flags default to SUPER, so a bare down(K_A) is a press inside a chord. Rows about ordinary
// typing pass 0 and the text.
TapEvent down(std::uint16_t key, std::uint64_t f = SUPER, std::u16string_view text = {}, bool repeat = false) {
  return {EVENT_KEY_DOWN, f, key, repeat, 0, text};
}
TapEvent up(std::uint16_t key, std::uint64_t f = SUPER) { return {EVENT_KEY_UP, f, key, false, 0, {}}; }

// A trailing + marks overflow: a ninth a gives aaaaaaaa+.
std::string keys_text(const KeyBuffer& b) { return b.text() + (b.overflow ? "+" : ""); }

std::string mods_text(const Mods& m) {
  std::string s;
  // The order is fixed, so cmd with shift always reads cmd+shift. With nothing down the result is
  // empty, which is the gap between the commas in ChordFire(q,,12.345).
  for (auto [on, name] : {std::pair{m.cmd, "cmd"}, {m.alt, "alt"}, {m.ctrl, "ctrl"}, {m.shift, "shift"}})
    if (on) s += std::string(s.empty() ? "" : "+") + name;
  return s;
}

std::string message_text(const std::optional<worker::WorkerMsg>& m) {
  // The dash keeps the absence of a message apart from every message text.
  if (!m) return "-";
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        // if constexpr drops the branches for other types, so x.keys and x.mods are compiled only
        // for the message types that have them. A type not named here becomes a text that no row
        // expects, and the row fails.
        if constexpr (std::is_same_v<T, worker::msg::ChordStart>) return "ChordStart";
        else if constexpr (std::is_same_v<T, worker::msg::ChordPreview>) return "ChordPreview(" + keys_text(x.keys) + ")";
        else if constexpr (std::is_same_v<T, worker::msg::ChordFire>)
          return "ChordFire(" + keys_text(x.keys) + "," + mods_text(x.mods) + "," + std::to_string(x.released_at.secs) +
                 "." + std::to_string(x.released_at.nanos) + ")";
        else if constexpr (std::is_same_v<T, worker::msg::SaveBegin>) return "SaveBegin(" + mods_text(x.mods) + ")";
        else if constexpr (std::is_same_v<T, worker::msg::SaveKeys>) return "SaveKeys(" + keys_text(x.keys) + ")";
        else if constexpr (std::is_same_v<T, worker::msg::SaveCommit>) return "SaveCommit(" + keys_text(x.keys) + ")";
        else if constexpr (std::is_same_v<T, worker::msg::SaveCancel>) return "SaveCancel";
        else return "unexpected";
      },
      *m);
}

// The fields a row checks, in one line: "active save chord=ab capture=x held=0,8".
std::string state_text(const TapState& s) {
  std::string out;
  // A flag is printed only when it is set, so one that a row did not expect shows up as extra text
  // and fails the comparison.
  if (s.chord_active) out += "active ";
  if (s.save_pressed) out += "save ";
  if (s.paused) out += "paused ";
  out += "chord=" + keys_text(s.chord);
  // An open capture with no keys prints capture= and a closed one prints nothing, so the two can
  // be told apart.
  if (s.capture) out += " capture=" + keys_text(*s.capture);
  std::string held;
  // Lists the set bits in ascending order. Higher keycodes share these bits: 130 uses bit 2, as
  // one of the rows below shows.
  for (unsigned i = 0; i < 128; ++i)
    if (s.held.test(i)) held += (held.empty() ? "" : ",") + std::to_string(i);
  if (!held.empty()) out += " held=" + held;
  return out;
}

// The defaults describe an idle state, so a row names only what differs from it.
struct Start {
  bool active = false;
  bool save = false;
  bool paused = false;
  std::string chord;
  // An empty string means a capture that is open without keys; nullopt means no capture.
  std::optional<std::string> capture;
  std::vector<unsigned> held;
};

TapState make_state(const Start& st) {
  TapState s;
  s.chord_active = st.active;
  s.save_pressed = st.save;
  s.paused = st.paused;
  for (char c : st.chord) s.chord.push(c);
  if (st.capture) {
    // The buffer has to be created before the loop, or an empty capture string would leave the
    // capture closed.
    s.capture = KeyBuffer{};
    for (char c : *st.capture) s.capture->push(c);
  }
  for (unsigned h : st.held) s.held.set(h);
  return s;
}

struct Row {
  const char* name;
  Start before;
  TapEvent event;
  // Handed to decide as an argument, while paused is part of the state, and the two act
  // differently: with paused no chord starts, with auto_paused one starts but sends nothing.
  bool auto_paused;
  bool swallow;
  std::string message;
  std::string after;
};

void check_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a state of its own, so rows can be added or moved freely.
    TapState s = make_state(row.before);
    // Calls decide directly, so screening plays no part in the tables.
    Verdict v = decide(s, row.event, row.auto_paused, AT);
    EXPECT_EQ(v.swallow, row.swallow);
    EXPECT_EQ(message_text(v.message), row.message);
    EXPECT_EQ(state_text(s), row.after);
  }
}

TEST(Recognise, FlagsChangedTable) {
  // A chord starts only when cmd and alt are both down, paused is off and no capture is open. It
  // ends as soon as either goes up, with SaveBegin if the save key was pressed and ChordFire
  // otherwise. The end keeps the chord's keys; the next start empties them and clears an old save
  // flag. The flags change itself passes in every row.
  check_rows({
      {"super down starts a chord, emptying the last one", {.save = true, .chord = "xy"}, flags(SUPER), false, false,
       "ChordStart", "active chord="},
      {"super with shift too still starts", {}, flags(SUPER | SHIFT), false, false, "ChordStart", "active chord="},
      {"only cmd is not super", {}, flags(CMD), false, false, "-", "chord="},
      {"paused: no chord", {.paused = true}, flags(SUPER), false, false, "-", "paused chord="},
      {"capture open: no chord", {.capture = "ab"}, flags(SUPER), false, false, "-", "chord= capture=ab"},
      {"already active and still held", {.active = true, .chord = "ab"}, flags(SUPER | SHIFT), false, false, "-",
       "active chord=ab"},
      {"release after the save key begins saving", {.active = true, .save = true, .chord = "ab"}, flags(CMD), false,
       false, "SaveBegin(cmd)", "chord=ab"},
      {"release fires with the mods still down; keys kept", {.active = true, .chord = "ab"}, flags(CMD), false, false,
       "ChordFire(ab,cmd,12.345)", "chord=ab"},
      {"release with nothing down", {.active = true, .chord = "q"}, flags(0), false, false, "ChordFire(q,,12.345)",
       "chord=q"},
      {"not active and not held", {.chord = "ab"}, flags(ALT), false, false, "-", "chord=ab"},
      {"auto-paused: the chord starts silently", {}, flags(SUPER), true, false, "-", "active chord="},
      {"auto-paused: the release fires nothing", {.active = true, .chord = "ab"}, flags(0), true, false, "-",
       "chord=ab"},
      {"auto-paused: the save release sends nothing", {.active = true, .save = true}, flags(0), true, false, "-",
       "chord="},
  });
}

// The held bits pair each key-up with its key-down. A swallowed key-down sets its bit and the
// key-up is then swallowed because of that bit, even if the modifiers went up or auto-pause began
// in between; otherwise an application would see a key-up without a key-down. A key-down that
// passes clears the bit, so a stale one can't swallow a later key-up.
TEST(Recognise, KeyEventsOutsideCapture) {
  // A key event without both cmd and alt shows that the chord's release was missed, so the keys
  // and the save flag are dropped without a message. In the ALT row the key-up still clears its
  // held bit and is swallowed. An auto-repeat adds no key and sets no bit.
  check_rows({
      {"a chord letter is kept and previewed", {.active = true}, down(K_A), false, true, "ChordPreview(a)",
       "active chord=a held=0"},
      {"a digit is a chord key", {.active = true, .chord = "a"}, down(K_1), false, true, "ChordPreview(a1)",
       "active chord=a1 held=18"},
      {"the save key is swallowed silently", {.active = true, .chord = "a"}, down(K_EQUAL), false, true, "-",
       "active save chord=a held=24"},
      {"other punctuation passes", {.active = true}, down(K_MINUS), false, false, "-", "active chord="},
      {"space passes during a chord", {.active = true}, down(K_SPACE), false, false, "-", "active chord="},
      {"tab passes during a chord", {.active = true}, down(K_TAB), false, false, "-", "active chord="},
      {"an arrow passes during a chord", {.active = true}, down(K_LEFT), false, false, "-", "active chord="},
      {"return passes during a chord", {.active = true}, down(K_RETURN), false, false, "-", "active chord="},
      {"a letter outside a chord passes", {}, down(K_A, 0, u"a"), false, false, "-", "chord="},
      {"a key down clears a stale held bit", {.held = {0}}, down(K_A, 0, u"a"), false, false, "-", "chord="},
      {"key up of a swallowed key is swallowed", {.active = true, .chord = "a", .held = {0}}, up(K_A), false, true,
       "-", "active chord=a"},
      {"key up of a passed key passes", {.active = true}, up(K_B), false, false, "-", "active chord="},
      {"key up after super went up is still swallowed", {.chord = "a", .held = {0}}, up(K_A, 0), false, true, "-",
       "chord=a"},
      {"a keycode past 127 shares the bit of keycode mod 128", {.held = {2}}, up(130, 0), false, true, "-", "chord="},
      {"auto-repeat of a chord letter is swallowed, nothing added", {.active = true, .chord = "a", .held = {0}},
       down(K_A, SUPER, {}, true), false, true, "-", "active chord=a held=0"},
      {"auto-repeat of punctuation during a chord is swallowed", {.active = true}, down(K_MINUS, SUPER, {}, true),
       false, true, "-", "active chord="},
      {"auto-repeat of space during a chord passes", {.active = true}, down(K_SPACE, SUPER, {}, true), false, false,
       "-", "active chord="},
      {"auto-paused: a chord letter passes untouched", {.active = true}, down(K_A), true, false, "-", "active chord="},
      {"auto-paused: a swallowed key's up is still swallowed", {.active = true, .held = {0}}, up(K_A), true, true, "-",
       "active chord="},
      {"a key with a required modifier up resets the chord silently", {.active = true, .save = true, .chord = "ab"},
       down(K_C, CMD), false, false, "-", "chord="},
      {"a key up with a required modifier up resets too", {.active = true, .chord = "ab", .held = {0}}, up(K_A, ALT),
       false, true, "-", "chord="},
      {"other event types pass", {.active = true}, TapEvent{22, SUPER, 0, false, 0, {}}, false, false, "-",
       "active chord="},
  });
}

TEST(Recognise, KeyEventsInCapture) {
  // With a capture open, every key-down here is swallowed and sets its held bit, and a chord key
  // goes to the capture even if a chord is active. Return and escape close the capture, so
  // capture= disappears from the state, but their bits stay set for the key-up that follows.
  // Delete on an empty capture still sends a message, SaveKeys().
  check_rows({
      {"a letter is captured", {.capture = "ab"}, down(K_C, 0), false, true, "SaveKeys(abc)", "chord= capture=abc held=8"},
      {"in chord too", {.active = true, .capture = ""}, down(K_1), false, true, "SaveKeys(1)",
       "active chord= capture=1 held=18"},
      {"punctuation is swallowed, nothing more", {.capture = "ab"}, down(K_MINUS, 0), false, true, "-",
       "chord= capture=ab held=27"},
      {"return commits and ends capture", {.capture = "ab"}, down(K_RETURN, 0), false, true, "SaveCommit(ab)",
       "chord= held=36"},
      {"escape cancels and ends capture", {.capture = "ab"}, down(K_ESCAPE, 0), false, true, "SaveCancel",
       "chord= held=53"},
      {"delete shortens", {.capture = "ab"}, down(K_DELETE, 0), false, true, "SaveKeys(a)",
       "chord= capture=a held=51"},
      {"delete on empty stays empty and still reports", {.capture = ""}, down(K_DELETE, 0), false, true, "SaveKeys()",
       "chord= capture= held=51"},
      {"other keys are swallowed, nothing more", {.capture = "ab"}, down(K_TAB, 0), false, true, "-",
       "chord= capture=ab held=48"},
      {"the save key is an ordinary punctuation key here", {.capture = "a"}, down(K_EQUAL, 0), false, true, "-",
       "chord= capture=a held=24"},
  });
}

// Runs events in order; gives for each "S" or "P" and the message.
std::vector<std::string> run(TapState& s, const std::vector<TapEvent>& events, bool auto_paused = false) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    // An event that screen settles never reaches decide and so can't change s.
    auto screened = screen(e);
    Verdict v = screened ? *screened : decide(s, e, auto_paused, AT);
    // S means swallowed and P passed on, so "P -" is an event that went through and sent nothing.
    out.push_back(std::string(v.swallow ? "S " : "P ") + message_text(v.message));
  }
  return out;
}

using Steps = std::vector<std::string>;

TEST(Recognise, WholeChords) {
  {
    SCOPED_TRACE("super+a+b, letters released before super");
    TapState s;
    // cmd alone does nothing, and adding alt starts the chord. Letting alt go fires with cmd still
    // listed, and the final flags(0) finds no chord to end.
    EXPECT_EQ(run(s, {flags(CMD), flags(SUPER), down(K_A), up(K_A), down(K_B), up(K_B), flags(CMD), flags(0)}),
              (Steps{"P -", "P ChordStart", "S ChordPreview(a)", "S -", "S ChordPreview(ab)", "S -",
                     "P ChordFire(ab,cmd,12.345)", "P -"}));
  }
  {
    SCOPED_TRACE("super released before the letter: its key-up is still swallowed");
    TapState s;
    // flags(ALT) ends the chord while the letter is still down. The bit set by down(K_A) outlives
    // the chord and swallows the last event.
    EXPECT_EQ(run(s, {flags(SUPER), down(K_A), flags(ALT), flags(0), up(K_A, 0)}),
              (Steps{"P ChordStart", "S ChordPreview(a)", "P ChordFire(a,alt,12.345)", "P -", "S -"}));
  }
  {
    SCOPED_TRACE("alt released while cmd is still down fires with cmd only");
    TapState s;
    EXPECT_EQ(run(s, {flags(SUPER), down(K_S), flags(CMD)}),
              (Steps{"P ChordStart", "S ChordPreview(s)", "P ChordFire(s,cmd,12.345)"}));
  }
  {
    SCOPED_TRACE("a ninth key sets overflow and still previews eight");
    TapState s;
    std::vector<TapEvent> events{flags(SUPER)};
    // Each call counts as a new press although no key-up comes between, because repeat is false.
    for (int i = 0; i < 9; ++i) events.push_back(down(K_A));
    events.push_back(flags(0));
    // Step 0 is the flags change, so step 8 is the eighth press, step 9 the ninth and step 10 the
    // release. The buffer keeps eight keys, and the ninth only sets overflow.
    auto steps = run(s, events);
    EXPECT_EQ(steps[8], "S ChordPreview(aaaaaaaa)");
    EXPECT_EQ(steps[9], "S ChordPreview(aaaaaaaa+)");
    EXPECT_EQ(steps[10], "P ChordFire(aaaaaaaa+,,12.345)");
  }
  {
    SCOPED_TRACE("capture: nine letters overflow, delete keeps overflow, return commits");
    TapState s;
    s.capture = KeyBuffer{};
    std::vector<TapEvent> events;
    for (int i = 0; i < 9; ++i) events.push_back(down(K_B, 0));
    events.push_back(down(K_DELETE, 0));
    events.push_back(down(K_RETURN, 0));
    events.push_back(up(K_RETURN, 0));
    events.push_back(flags(SUPER));
    // No flags change leads here, so step 8 is already the ninth press. Delete then shortens eight
    // keys to seven but leaves overflow set, since the ninth key was never stored and can't come
    // back.
    auto steps = run(s, events);
    EXPECT_EQ(steps[8], "S SaveKeys(bbbbbbbb+)");
    EXPECT_EQ(steps[9], "S SaveKeys(bbbbbbb+)");
    EXPECT_EQ(steps[10], "S SaveCommit(bbbbbbb+)");
    // The key-up of return arrives after the capture has closed and is swallowed by its held bit.
    EXPECT_EQ(steps[11], "S -");
    EXPECT_EQ(steps[12], "P ChordStart");  // capture over, chords start again
  }
  {
    SCOPED_TRACE("the save key during a chord begins a save at release");
    TapState s;
    // The save key is not added to the chord. At the release SaveBegin takes the place of
    // ChordFire, and its brackets are empty because flags(0) leaves no modifier down.
    EXPECT_EQ(run(s, {flags(SUPER), down(K_A), down(K_EQUAL), flags(0), up(K_EQUAL, 0)}),
              (Steps{"P ChordStart", "S ChordPreview(a)", "S -", "P SaveBegin()", "S -"}));
  }
  {
    SCOPED_TRACE("a release missed while busy: the next key resets silently, the next release fires nothing");
    TapState s;
    // Leaves an active chord whose release never arrives; only the state matters here, so the
    // steps are dropped. The next key comes without modifiers, which ends the chord and lets b
    // pass, and flags(0) then has nothing to fire.
    run(s, {flags(SUPER), down(K_A)});
    EXPECT_EQ(run(s, {down(K_B, 0, u"b"), flags(0)}), (Steps{"P -", "P -"}));
    EXPECT_FALSE(s.chord_active);
  }
  {
    SCOPED_TRACE("a stray mouse-down in a chord passes and leaves the chord alone");
    TapState s;
    // screen settles the mouse-down, so the chord goes on from a to ab.
    EXPECT_EQ(run(s, {flags(SUPER), down(K_A), TapEvent{EVENT_LEFT_MOUSE_DOWN, SUPER, 0, false, 0, {}}, down(K_B),
                      flags(0)}),
              (Steps{"P ChordStart", "S ChordPreview(a)", "P -", "S ChordPreview(ab)", "P ChordFire(ab,,12.345)"}));
  }
  {
    SCOPED_TRACE("our own posted events pass in the middle of a chord");
    TapState s;
    TapEvent own = down(K_C, CMD);
    // Without the marker this key-down with cmd alone would reach decide and reset the chord. With
    // it, screen passes the event first and the chord still fires.
    own.user_data = OWN_EVENT_MARKER;
    EXPECT_EQ(run(s, {flags(SUPER), down(K_A), own, flags(0)}),
              (Steps{"P ChordStart", "S ChordPreview(a)", "P -", "P ChordFire(a,,12.345)"}));
  }
  {
    SCOPED_TRACE("auto-paused: a whole chord passes and sends nothing");
    TapState s;
    EXPECT_EQ(run(s, {flags(SUPER), down(K_A), up(K_A), flags(0)}, true), (Steps{"P -", "P -", "P -", "P -"}));
  }
}

TEST(Recognise, ScreenedEvents) {
  struct Case {
    const char* name;
    TapEvent event;
    std::optional<EventKind> kind;  // none: needs the chord state
    const char* why;
    std::optional<char32_t> typed;
  };
  // Unmarked, this flags change would start a chord in decide.
  TapEvent own_flags = flags(SUPER);
  own_flags.user_data = OWN_EVENT_MARKER;
  TapEvent other_marker = down(K_A);
  // A value other than the marker does not make an event our own, so this one is left for decide.
  other_marker.user_data = 1;
  // Of the events settled here only the clicks feed the typed text, with a reset code; own events
  // and disabled notices feed nothing.
  const Case cases[] = {
      {"disabled by user input", TapEvent{EVENT_TAP_DISABLED_BY_USER}, EventKind::Disabled, "user", std::nullopt},
      {"disabled by time-out", TapEvent{EVENT_TAP_DISABLED_BY_TIMEOUT}, EventKind::Disabled, "timeout", std::nullopt},
      {"own key event", [] { auto e = down(K_A, 0, u"a"); e.user_data = OWN_EVENT_MARKER; return e; }(), EventKind::Own,
       nullptr, std::nullopt},
      {"own flags change", own_flags, EventKind::Own, nullptr, std::nullopt},
      {"left mouse", TapEvent{EVENT_LEFT_MOUSE_DOWN}, EventKind::Click, nullptr, TYPED_RESET_CLICK},
      {"right mouse", TapEvent{EVENT_RIGHT_MOUSE_DOWN}, EventKind::Click, nullptr, TYPED_RESET_CLICK},
      {"other mouse", TapEvent{EVENT_OTHER_MOUSE_DOWN}, EventKind::Click, nullptr, TYPED_RESET_CLICK},
      {"another source's user data", other_marker, std::nullopt, nullptr, std::nullopt},
      {"a flags change", flags(CMD), std::nullopt, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = screen(c.event);
    // An ASSERT, because the lines below read *c.kind: once both sides agree, a present v means a
    // present kind.
    ASSERT_EQ(v.has_value(), c.kind.has_value());
    if (!v) continue;
    EXPECT_EQ(v->kind, *c.kind);
    EXPECT_FALSE(v->swallow);
    EXPECT_FALSE(v->message.has_value());
    EXPECT_EQ(v->disabled_why == nullptr, c.why == nullptr);
    if (c.why) {
      EXPECT_STREQ(v->disabled_why, c.why);
    }
    EXPECT_EQ(v->typed, c.typed);
  }
  EXPECT_STREQ(kind_name(busy().kind), "busy");
  EXPECT_FALSE(busy().swallow);
}

TEST(Recognise, TypedCodeOfPassedKeys) {
  struct Case {
    const char* name;
    TapEvent event;
    std::optional<char32_t> typed;
  };
  // A key feeds its text only if that is exactly one character and not a control character, and
  // neither cmd nor ctrl is down; alt alone is allowed. A character is a code point: U+1F600 takes
  // two UTF-16 units and counts as one, while half of such a pair resets. Delete has a code of its
  // own.
  const Case cases[] = {
      {"a letter", down(K_A, 0, u"a"), U'a'},
      {"shifted letter keeps its text", down(K_A, SHIFT, u"A"), U'A'},
      {"an accented letter", down(K_A, ALT, u"\u00e5"), U'\u00e5'},
      {"a surrogate pair is one character", down(K_A, 0, u"\U0001F600"), U'\U0001F600'},
      {"command shortcut resets", down(K_C, CMD, u"c"), TYPED_RESET_KEY},
      {"control shortcut resets", down(K_A, CTRL, u"\x01"), TYPED_RESET_KEY},
      {"return resets", down(K_RETURN, 0, u"\r"), TYPED_RESET_KEY},
      {"escape resets", down(K_ESCAPE, 0, u"\x1b"), TYPED_RESET_KEY},
      {"delete deletes", down(K_DELETE, 0, u"\x7f"), TYPED_DELETE_LAST},
      {"no text resets", down(K_LEFT, 0, u""), TYPED_RESET_KEY},
      {"two characters reset", down(K_A, 0, u"ab"), TYPED_RESET_KEY},
      {"a lone surrogate resets", down(K_A, 0, u"\xd83d"), TYPED_RESET_KEY},
      {"a C1 control resets", down(K_A, 0, u"\x85"), TYPED_RESET_KEY},
      {"tab resets: its text is a control character", down(K_TAB, 0, u"\t"), TYPED_RESET_KEY},
      {"in a chord nothing is fed", down(K_A, SUPER, u"a"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TapState s;
    // These rows call decide on a fresh state, so the chord that a flags change would have started
    // has to be set by hand.
    if (c.event.flags == SUPER) s.chord_active = true;
    EXPECT_EQ(decide(s, c.event, false, AT).typed, c.typed);
  }
}

TEST(KeyTable, RowsByKeycode) {
  struct Case {
    std::uint32_t keycode;
    KeyInfo info;
  };
  // A character of 0 means that the key has none, which holds for return, delete and escape too.
  // Keycodes 36 and 76 both give Return, and 128 still gets an answer, Other.
  const Case cases[] = {
      {0, {'a', KeyClass::Char}},  {9, {'v', KeyClass::Char}},   {10, {0, KeyClass::Other}},
      {11, {'b', KeyClass::Char}}, {17, {'t', KeyClass::Char}},  {18, {'1', KeyClass::Char}},
      {22, {'6', KeyClass::Char}}, {23, {'5', KeyClass::Char}},  {24, {'=', KeyClass::Char}},
      {27, {'-', KeyClass::Char}}, {29, {'0', KeyClass::Char}},  {30, {0, KeyClass::Other}},
      {31, {'o', KeyClass::Char}}, {33, {0, KeyClass::Other}},   {35, {'p', KeyClass::Char}},
      {36, {0, KeyClass::Return}}, {37, {'l', KeyClass::Char}},  {39, {0, KeyClass::Other}},
      {41, {';', KeyClass::Char}}, {42, {0, KeyClass::Other}},   {43, {',', KeyClass::Char}},
      {44, {'/', KeyClass::Char}}, {47, {'.', KeyClass::Char}},  {48, {0, KeyClass::Other}},
      {50, {0, KeyClass::Other}},  {51, {0, KeyClass::Delete}},  {52, {0, KeyClass::Other}},
      {53, {0, KeyClass::Escape}}, {54, {0, KeyClass::Other}},   {75, {0, KeyClass::Other}},
      {76, {0, KeyClass::Return}}, {77, {0, KeyClass::Other}},   {128, {0, KeyClass::Other}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keycode);
    EXPECT_EQ(key_info(c.keycode), c.info);
  }
  // Every letter and digit sits on exactly one key.
  std::string seen;
  // is_chord_character leaves out 0 and punctuation such as = and -. A character on two keys would
  // appear twice in the sorted string and a missing one would leave a gap, so one comparison
  // catches both.
  for (std::uint32_t k = 0; k <= 76; ++k)
    if (char ch = key_info(k).character; is_chord_character(ch)) seen += ch;
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, "0123456789abcdefghijklmnopqrstuvwxyz");
}

}  // namespace
