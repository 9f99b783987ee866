// Firing a released chord: find it, read what its conditions need of the front application, let
// the conditions choose the body, let go of the modifiers still held, class the application, and
// hand the chord to the performer while timing the release-to-first-key latency; then report the
// outcome on the overlay, the status tooltip and the event log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/config/render.h"
#include "core/result.h"
#include "daemon/keys/app_class.h"
#include "daemon/msg/key_buffer.h"
#include "daemon/msg/overlay.h"
#include "daemon/msg/worker.h"

namespace mac::worker {

// What the performer put out: characters and the method ("type", "paste", "paste_rich",
// "clipboard_path", "run", "run_busy", "no_subject").
struct Performed {
  std::uint64_t chars = 0;
  std::string method;
};

// The worker's side of firing: performing the chosen chord (worker::perform_chord), the overlay
// and the tooltip. Firing runs on the worker thread only.
struct FireHooks {
  std::function<qm::Result<Performed>(const config::ReadyBody& ready, keys::AppClass app_class)> perform;
  std::function<void(const overlay::OverlayMsg& message)> overlay;
  std::function<void(const std::string& text)> tooltip;
};

void fire_chord(const config::Config& config, const std::string& keys, bool overflow, config::Mods mods,
                ::worker::Instant at, std::string_view super_symbols, const FireHooks& hooks);

}  // namespace mac::worker
