// Queuing a message for the overlay: any thread may call `show`; the slot keeps only the newest
// message, and one paint job on the main thread paints whatever is newest when it runs.
#pragma once

#include <optional>

#include "daemon/msg/overlay.h"

namespace overlay {

// Drops the message while the overlay is off, and under `feedback: minimal` everything but Hide,
// NoChord, Notice and SavePrompt; otherwise replaces the pending message and queues the paint job
// unless one is queued already.
void show(OverlayMsg msg);

// The painter's side: clears the queued flag and takes the pending message.
std::optional<OverlayMsg> take_pending();

}  // namespace overlay
