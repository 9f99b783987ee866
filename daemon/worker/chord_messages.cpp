// Chord start, preview and fire, and the save-chord flow: the keyboard's messages. This build
// receives them in order but does not act on them yet; the firing and save modules replace this
// file.
#include "daemon/worker/handle.h"

namespace worker {

void on_chord_start(Frame&) {}
void on_chord_preview(Frame&, const msg::ChordPreview&) {}
void on_chord_fire(Frame&, const msg::ChordFire&) {}

void on_save_begin(Frame&, const msg::SaveBegin&) {}
void on_save_keys(Frame&, const msg::SaveKeys&) {}
void on_save_commit(Frame&, const msg::SaveCommit&) {}
void on_save_cancel(Frame&) {}

}  // namespace worker
