/*
 * Renders a chord against a context built afresh on each call from the env file that belongs to
 * the current configuration path.
 */
#include "daemon/fire/try_it.h"

#include <utility>

#include "daemon/config/env_file.h"
#include "daemon/fire/fire_context.h"
#include "daemon/state/state.h"

namespace worker {

config::RenderResult render_for_try_it(const config::Chord& chord, std::optional<std::string> clipboard_text) {
  FireContext context(load_env_file(state::get().config_path));
  context.clipboard_text = std::move(clipboard_text);
  return config::render_chord(nullptr, chord, context);
}

}  // namespace worker
