// The worker's handling of one message: every message is handled to its end, with one snapshot of
// the configuration held for all of it (a reload the message causes publishes for later messages).
#pragma once

#include <string>

#include "daemon/config/config_file.h"
#include "daemon/worker/context.h"
#include "daemon/msg/worker.h"

namespace worker {

void handle_message(WorkerContext& context, WorkerMsg message);

// What each kind of message gets besides itself: the snapshot and its super symbols.
struct Frame {
  WorkerContext& context;
  state::ConfigPtr config;
  std::string symbols;
};

// Chord start, preview and fire (the firing module gives these their bodies).
void on_chord_start(Frame& frame);
void on_chord_preview(Frame& frame, const msg::ChordPreview& message);
void on_chord_fire(Frame& frame, const msg::ChordFire& message);

// The save-chord flow (the save module gives these their bodies).
void on_save_begin(Frame& frame, const msg::SaveBegin& message);
void on_save_keys(Frame& frame, const msg::SaveKeys& message);
void on_save_commit(Frame& frame, const msg::SaveCommit& message);
void on_save_cancel(Frame& frame);

// Menu actions and the other messages.
void on_ui(Frame& frame, const msg::Ui& message);
void on_unlock(Frame& frame, msg::Unlock& message);
void on_reload(Frame& frame);
void on_run_finished(Frame& frame, const msg::RunFinished& message);
void on_tap_started(Frame& frame, const msg::TapStarted& message);

}  // namespace worker
