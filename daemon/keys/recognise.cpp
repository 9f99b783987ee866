/*
 * Decides for a keyboard or mouse event whether the application gets it and which message, if one,
 * goes out. screen settles what needs no state; when it gives none, decide works on the shared
 * TapState. A chord starts when the required modifiers are down, gathers characters on key downs,
 * and fires or begins a save on release. The held bits tie a swallowed key down to its key up, so
 * the application does not see half of a press.
 */
#include "daemon/keys/recognise.h"

#include "daemon/msg/key_table.h"
#include "daemon/keys/typed_feed.h"

namespace keys {

namespace {

Verdict pass(EventKind kind) { return Verdict{kind, false, std::nullopt, std::nullopt, nullptr}; }

Verdict swallow(EventKind kind) { return Verdict{kind, true, std::nullopt, std::nullopt, nullptr}; }

void reset_chord(TapState& state) {
  state.chord_active = false;
  state.save_pressed = false;
  state.chord = KeyBuffer{};
}

Verdict on_flags(TapState& state, const TapEvent& event, bool auto_paused, worker::Instant at) {
  Verdict v = pass(EventKind::Flags);
  bool held = super_held(event.flags, state.super);
  if (held) {
    // A further modifier during a chord changes nothing. Pausing or capture blocks the start of a
    // chord but not its end.
    if (state.chord_active || state.paused || state.capture) return v;
    state.chord_active = true;
    state.save_pressed = false;
    state.chord = KeyBuffer{};
    v.message = worker::msg::ChordStart{};
  } else {
    if (!state.chord_active) return v;
    // The modifiers still down after the release: with cmd and shift required, letting go of cmd
    // alone reports shift.
    Mods mods = mods_from_flags(event.flags);
    if (state.save_pressed) {
      state.chord_active = false;
      state.save_pressed = false;
      v.message = worker::msg::SaveBegin{mods};
    } else {
      // The chord keeps its keys until the next one starts.
      state.chord_active = false;
      v.message = worker::msg::ChordFire{at, mods, state.chord};
    }
  }
  // Only the message is dropped; chord_active has already followed the modifiers, so the state
  // stays in step through the pause.
  if (auto_paused) v.message.reset();
  return v;
}

// A key down in capture mode: every one is swallowed and remembered as held.
Verdict on_capture_key(TapState& state, KeyInfo info, unsigned bit) {
  Verdict v = swallow(EventKind::KeyDown);
  // Set even for keys that do nothing here, so that their key up is swallowed as well.
  state.held.set(bit);
  KeyBuffer& capture = *state.capture;
  switch (info.key_class) {
    case KeyClass::Char:
      if (is_chord_character(info.character)) {
        capture.push(info.character);
        v.message = worker::msg::SaveKeys{capture};
      }
      break;
    case KeyClass::Return:
      // Built before the reset, which ends the life of the buffer that capture refers to.
      v.message = worker::msg::SaveCommit{capture};
      state.capture.reset();
      break;
    case KeyClass::Escape:
      v.message = worker::msg::SaveCancel{};
      state.capture.reset();
      break;
    case KeyClass::Delete:
      capture.pop();
      v.message = worker::msg::SaveKeys{capture};
      break;
    case KeyClass::Other:
      break;
  }
  return v;
}

Verdict on_key_down(TapState& state, const TapEvent& event, bool in_chord) {
  KeyInfo info = key_info(event.keycode);
  unsigned bit = event.keycode % 128;
  // Clears what an earlier press left; the branches that swallow this press set the bit again.
  state.held.reset(bit);
  if (state.capture) return on_capture_key(state, info, bit);
  Verdict v = pass(EventKind::KeyDown);
  if (!in_chord) {
    v.typed = typed_code_of_key(event.flags, info.key_class, event.text);
    return v;
  }
  // Space, Tab, arrows, Return and the like reach the application during a chord.
  if (info.key_class != KeyClass::Char) return v;
  // Tested before the chord characters, so the save key does not join the chord even if it could
  // be one.
  if (static_cast<unsigned char>(info.character) == state.save_key) {
    state.save_pressed = true;
    state.held.set(bit);
    v.swallow = true;
    return v;
  }
  if (is_chord_character(info.character)) {
    state.chord.push(info.character);
    state.held.set(bit);
    v.swallow = true;
    v.message = worker::msg::ChordPreview{state.chord};
  }
  return v;
}

}  // namespace

const char* kind_name(EventKind kind) {
  switch (kind) {
    case EventKind::Disabled: return "disabled";
    case EventKind::Own: return "own";
    case EventKind::Click: return "click";
    case EventKind::KeyDown: return "key_down";
    case EventKind::KeyUp: return "key_up";
    case EventKind::Flags: return "flags";
    case EventKind::Other: return "other";
    case EventKind::Busy: return "busy";
  }
  return "other";
}

// Extra modifiers do not matter: with cmd required, cmd and shift together still count as held.
bool super_held(std::uint64_t flags, const Mods& super) {
  Mods down = mods_from_flags(flags);
  return (!super.cmd || down.cmd) && (!super.alt || down.alt) && (!super.ctrl || down.ctrl) &&
         (!super.shift || down.shift);
}

std::optional<Verdict> screen(const TapEvent& event) {
  if (event.type == EVENT_TAP_DISABLED_BY_USER || event.type == EVENT_TAP_DISABLED_BY_TIMEOUT) {
    Verdict v = pass(EventKind::Disabled);
    v.disabled_why = event.type == EVENT_TAP_DISABLED_BY_USER ? "user" : "timeout";
    return v;
  }
  // Posted events never touch the chord state or the typed text.
  if (event.user_data == OWN_EVENT_MARKER) return pass(EventKind::Own);
  if (event.type == EVENT_LEFT_MOUSE_DOWN || event.type == EVENT_RIGHT_MOUSE_DOWN ||
      event.type == EVENT_OTHER_MOUSE_DOWN) {
    Verdict v = pass(EventKind::Click);
    v.typed = TYPED_RESET_CLICK;
    return v;
  }
  return std::nullopt;
}

Verdict decide(TapState& state, const TapEvent& event, bool auto_paused, worker::Instant at) {
  // Runs before the check below, which would otherwise drop the chord on the very event that
  // should fire it.
  if (event.type == EVENT_FLAGS_CHANGED) return on_flags(state, event, auto_paused, at);
  EventKind kind = event.type == EVENT_KEY_DOWN ? EventKind::KeyDown
                   : event.type == EVENT_KEY_UP ? EventKind::KeyUp
                                                : EventKind::Other;
  // A release that arrived while the state was busy was never seen: any later event with a
  // required modifier up ends the chord without firing it.
  if (state.chord_active && !super_held(event.flags, state.super)) reset_chord(state);
  bool in_chord = state.chord_active;
  // Comes before the pause test, so a key swallowed before a pause still has its release
  // swallowed.
  if (kind == EventKind::KeyUp) {
    unsigned bit = event.keycode % 128;
    if (!state.held.test(bit)) return pass(kind);
    state.held.reset(bit);
    return swallow(kind);
  }
  if (kind == EventKind::Other) return pass(kind);
  if (auto_paused) return pass(kind);
  // Repeats in a chord do not push the character again. Outside one they go on, so a held Delete
  // keeps removing characters in capture mode.
  if (event.autorepeat && in_chord) {
    // The held bit was set by the first press; only chord characters' repeats are swallowed.
    return key_info(event.keycode).key_class == KeyClass::Char ? swallow(kind) : pass(kind);
  }
  return on_key_down(state, event, in_chord);
}

Verdict busy() { return pass(EventKind::Busy); }

}  // namespace keys
