/*
 * Each hardware call goes one of two ways: with a broker client it is passed on and the flags held
 * in this process are left alone; without one it works on those flags. In the second case a key
 * press builds its event from the held flags, updates them and posts the event in one locked step.
 * Holding a set of modifiers is made of such key presses, while a mouse press only reads the
 * flags.
 */
#include "desktop/broker/client.h"
#include "desktop/keyboard.h"

#include <mutex>

namespace desktop {

namespace {

// The characters of keycodes 0 to 50 on the US layout; a blank where the key types none.
constexpr std::u16string_view kPlain = u"asdfhgzxcv bqweryt123465=97-80]ou[ip lj'k;\\,/nm.\t `";
constexpr std::u16string_view kShifted = u"ASDFHGZXCV BQWERYT!@#$^%+(&_*)}OU{IP LJ\"K:|<?NM>\t ~";

struct Keyboard {
  std::mutex mutex;
  std::uint64_t held = 0;
};

// Allocated once and never freed, so it stays valid for threads that still run while the process
// destroys its statics.
Keyboard& keyboard() {
  static auto* k = new Keyboard();
  return *k;
}

// Null tells the broker that no text was given, which differs from an empty text: only without one
// does the key take its layout text. A given text is encoded by way of an event, so it has the
// same wire form.
wire::Json text_arg(const std::optional<std::u16string>& text) {
  if (!text) return nullptr;
  Event carrier;
  carrier.text = *text;
  return wire::to_json(carrier)["text"];
}

}  // namespace

std::optional<std::uint64_t> modifier_flag(std::uint16_t keycode) {
  switch (keycode) {
    case 54: case 55: return kFlagCommand;
    case 56: case 60: return kFlagShift;
    case 57: return kFlagAlphaShift;
    case 58: case 61: return kFlagAlternate;
    case 59: case 62: return kFlagControl;
    case 63: return kFlagSecondaryFn;
    default: return std::nullopt;
  }
}

std::u16string us_layout_text(std::uint16_t keycode, bool shift) {
  // The space key, 49, also reads as a blank in the table, so it fails this test and gets its text
  // from the switch. Keycode 8 passes and gives c, or C with shift.
  if (keycode < kPlain.size() && keycode != 48 && kPlain[keycode] != u' ')
    return std::u16string(1, shift ? kShifted[keycode] : kPlain[keycode]);
  switch (keycode) {
    case 36: return u"\r";
    case 48: return u"\t";
    case 49: return u" ";
    case 51: return u"\b";
    case 53: return u"\x1b";
    case 76: return u"\x03";
    case 115: return u"\x01";
    case 116: return u"\x0b";
    case 117: return u"\x7f";
    case 119: return u"\x04";
    case 121: return u"\x0c";
    case 123: return u"\x1c";
    case 124: return u"\x1d";
    case 125: return u"\x1f";
    case 126: return u"\x1e";
    default: return u"";
  }
}

Event make_key_event(std::uint16_t keycode, bool down, std::uint64_t flags, std::optional<std::u16string> text,
                     bool autorepeat) {
  Event e;
  e.keycode = keycode;
  if (auto flag = modifier_flag(keycode)) {
    e.type = kFlagsChanged;
    // The key's own flag is cleared on release even when the caller passes it in `flags`.
    e.flags = down ? (flags | *flag) : (flags & ~*flag);
    return e;
  }
  e.type = down ? kKeyDown : kKeyUp;
  e.flags = flags;
  e.autorepeat = autorepeat && down;
  e.text = text ? std::move(*text) : us_layout_text(keycode, (flags & (kFlagShift | kFlagAlphaShift)) != 0);
  if (e.text.size() > 20) e.text.resize(20);  // the platform keeps at most 20 units
  return e;
}

Event make_mouse_down_event(MouseButton button, std::uint64_t flags) {
  Event e;
  e.type = button == MouseButton::Left ? kLeftMouseDown : button == MouseButton::Right ? kRightMouseDown : kOtherMouseDown;
  e.flags = flags;
  return e;
}

std::uint64_t held_flags() {
  if (auto* c = broker::client()) return broker::get<std::uint64_t>(c->call("hw_held_flags"));
  std::lock_guard lock(keyboard().mutex);
  return keyboard().held;
}

void hold_flags(std::uint64_t flags) {
  if (auto* c = broker::client()) {
    c->call("hw_hold_flags", {{"flags", flags}});
    return;
  }
  static constexpr std::pair<std::uint64_t, std::uint16_t> keys[] = {
      {kFlagCommand, 55}, {kFlagAlternate, 58}, {kFlagControl, 59}, {kFlagShift, 56}};
  flags &= kModifierFlags;
  // Only the differences are pressed. With command and shift held and control and shift asked for,
  // 55 goes up, then 59 goes down, and shift makes no event. Releasing first keeps an old flag
  // from appearing together with a new one.
  std::uint64_t now = held_flags() & kModifierFlags;
  for (auto [flag, key] : keys)
    if ((now & flag) && !(flags & flag)) press_hardware_key(key, false);
  for (auto [flag, key] : keys)
    if (!(now & flag) && (flags & flag)) press_hardware_key(key, true);
}

void press_hardware_key(std::uint16_t keycode, bool down, std::uint64_t extra_flags, std::optional<std::u16string> text,
                        bool autorepeat) {
  if (auto* c = broker::client()) {
    c->call("hw_key", {{"keycode", keycode}, {"down", down}, {"flags", extra_flags}, {"text", text_arg(text)},
                       {"autorepeat", autorepeat}});
    return;
  }
  {
    auto& k = keyboard();
    std::lock_guard lock(k.mutex);
    Event e = make_key_event(keycode, down, k.held | extra_flags, std::move(text), autorepeat);
    // The extra flags count for this event alone and are not added to what is held. The event was
    // made from the flags before this change.
    if (auto flag = modifier_flag(keycode)) k.held = down ? (k.held | *flag) : (k.held & ~*flag);
    post_hardware_event(e);  // under the lock, so that events keep the order of the presses
  }
}

void press_hardware_mouse(MouseButton button) {
  if (auto* c = broker::client()) {
    c->call("hw_mouse", {{"button", static_cast<int>(button)}});
    return;
  }
  // held_flags has let go of the mutex by the time the event is posted.
  post_hardware_event(make_mouse_down_event(button, held_flags()));
}

}  // namespace desktop
