// What the keyboard tap reaches of the daemon's shared state: the chord state and the typed text
// (each behind the mutex the State owns), the worker channel, the auto-pause flag and counters the
// tap guard reads, and the guard's two notes. Start-up links them once, before it observes
// application switches or starts the tap; they are never unlinked.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/subject/typed.h"
#include "core/sys/channel.h"
#include "daemon/keys/tap_counters.h"
#include "daemon/keys/tap_state.h"
#include "daemon/msg/worker.h"

namespace mac::app {

struct TapLinks {
  sys::Sender<::worker::WorkerMsg> worker_tx;
  std::mutex* tap_mutex = nullptr;
  keys::TapState* tap = nullptr;
  std::mutex* typed_mutex = nullptr;
  subject::TypedText* typed = nullptr;
  const std::atomic<bool>* auto_paused = nullptr;
  keys::TapCounters* counters = nullptr;
  // The tap guard's notes; both must never wait (they run on the event path). Either may be null.
  void (*note_slow)(const char* kind, std::uint64_t micros) = nullptr;
  void (*note_disabled)(const char* why) = nullptr;
};

// Links the tap to the shared state and installs the tap's handlers (tap_handlers.h) in mac/; only
// the first call has an effect (false after that).
bool set_tap_links(TapLinks links);

// The links, or null before set_tap_links().
TapLinks* tap_links();

}  // namespace mac::app
