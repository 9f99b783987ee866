/*
 * Routes one worker message to the handler for its type, through a frame built for that message
 * alone. The frame refers to the caller's context, so what a handler changes there lasts into
 * later messages.
 */
#include "daemon/worker/handle.h"

#include <type_traits>

#include "daemon/state/state.h"
#include "daemon/state/super_symbols.h"

namespace worker {

void handle_message(WorkerContext& context, WorkerMsg message) {
  state::State& state = state::get();
  Frame frame{context, state.current(), ""};
  // Taken from the frame's own snapshot, so the symbols and the configuration always agree.
  frame.symbols = state::super_symbols(*frame.config);
  // The message is visited as mutable: on_unlock wipes the passphrase in place.
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, msg::ChordStart>) on_chord_start(frame);
        else if constexpr (std::is_same_v<T, msg::ChordPreview>) on_chord_preview(frame, m);
        else if constexpr (std::is_same_v<T, msg::ChordFire>) on_chord_fire(frame, m);
        else if constexpr (std::is_same_v<T, msg::SaveBegin>) on_save_begin(frame, m);
        else if constexpr (std::is_same_v<T, msg::SaveKeys>) on_save_keys(frame, m);
        else if constexpr (std::is_same_v<T, msg::SaveCommit>) on_save_commit(frame, m);
        else if constexpr (std::is_same_v<T, msg::SaveCancel>) on_save_cancel(frame);
        else if constexpr (std::is_same_v<T, msg::Ui>) on_ui(frame, m);
        else if constexpr (std::is_same_v<T, msg::Unlock>) on_unlock(frame, m);
        else if constexpr (std::is_same_v<T, msg::Reload>) on_reload(frame);
        else if constexpr (std::is_same_v<T, msg::RunFinished>) on_run_finished(frame, m);
        else on_tap_started(frame, m);
      },
      message);
}

}  // namespace worker
