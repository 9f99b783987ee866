// Chord start, preview and fire: the worker's side of the keys typed while the super modifiers are
// held. Starting warns about Secure Input and parks the clipboard for a later paste; the preview
// shows what the keys so far would produce; firing hands the chord to the keyboard layer, which
// chooses its branch and performs it here.
#include "daemon/worker/handle.h"

#include "core/config/config.h"
#include "daemon/fire/fire.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/mac/secure_input.h"
#include "daemon/mac/ui.h"
#include "daemon/state/overlay_show.h"
#include "daemon/worker/chord_preview.h"
#include "daemon/fire/perform.h"

namespace worker {

namespace {

constexpr const char* SECURE_INPUT_NOTICE =
    "Secure Input is on (password field) \u2014 chords can't be read here. Fire login chords in the username "
    "field: {tab} moves to the password.";

}  // namespace

void on_chord_start(Frame&) {
  if (mac::app::secure_input_on()) {
    mac::ui::set_tooltip(SECURE_INPUT_NOTICE);
    overlay::show(overlay::msg::Notice{SECURE_INPUT_NOTICE});
    return;
  }
  mac::ui::request_caret();
  // A paste later in this chord gives back what the clipboard holds now.
  mac::worker::park_snapshot();
  overlay::show(overlay::msg::Typing{""});
}

void on_chord_preview(Frame& frame, const msg::ChordPreview& message) {
  std::string keys = message.keys.text();
  const config::Chord* chord = config::find_chord(*frame.config, keys);
  if (!chord) {
    overlay::show(overlay::msg::Typing{keys});
    return;
  }
  overlay::show(overlay::msg::Preview{keys, chord_preview_text(*chord)});
}

void on_chord_fire(Frame& frame, const msg::ChordFire& message) {
  const config::Config& config = *frame.config;
  const auto& env = frame.context.env;
  mac::worker::FireHooks hooks;
  hooks.perform = [&](const config::ReadyBody& ready, keys::AppClass app_class) {
    return perform_chord(env, config, ready, app_class);
  };
  hooks.overlay = [](const overlay::OverlayMsg& message) { overlay::show(message); };
  hooks.tooltip = [](const std::string& text) { mac::ui::set_tooltip(text); };
  mac::worker::fire_chord(config, message.keys.text(), message.keys.overflow, message.mods, message.released_at,
                          frame.symbols, hooks);
}

}  // namespace worker
