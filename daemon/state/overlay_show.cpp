/*
 * Passes overlay messages to the painter through one slot under a mutex and an atomic flag that
 * limits how many paint jobs are queued. The message is stored before the flag is raised, and the
 * painter lowers the flag before it takes the message.
 */
#include "daemon/state/overlay_show.h"

#include "daemon/mac/ui.h"
#include "daemon/state/state.h"

namespace overlay {

void show(OverlayMsg msg) {
  state::State& state = state::get();
  if (!state.overlay_enabled.load()) return;
  if (state.current()->feedback == config::Feedback::Minimal &&
      !(std::holds_alternative<msg::Hide>(msg) || std::holds_alternative<msg::NoChord>(msg) ||
        std::holds_alternative<msg::Notice>(msg) || std::holds_alternative<msg::SavePrompt>(msg)))
    return;
  {
    std::lock_guard lock(state.overlay_pending.mutex);
    state.overlay_pending.pending = std::move(msg);
  }
  if (!state.overlay_pending.posted.exchange(true)) mac::ui::post_overlay_paint();
}

std::optional<OverlayMsg> take_pending() {
  state::State& state = state::get();
  // Cleared before the take: a message stored in between queues another job, which at worst finds
  // the slot empty. Cleared afterwards, such a message could stay unpainted.
  state.overlay_pending.posted.store(false);
  std::lock_guard lock(state.overlay_pending.mutex);
  std::optional<OverlayMsg> taken = std::move(state.overlay_pending.pending);
  // A moved-from optional still holds a value, so it must be emptied explicitly.
  state.overlay_pending.pending.reset();
  return taken;
}

}  // namespace overlay
