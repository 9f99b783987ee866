/*
 * Gathers pointers into the shared State and the tap guard's globals into one TapLinks and hands
 * it to the tap code, so the tap works on the live objects. The State must therefore stay in place
 * while the tap runs.
 */
#include "daemon/main/keyboard_tap.h"

#include "daemon/mac/tap.h"
#include "daemon/keys/tap_links.h"
#include "daemon/state/state.h"
#include "daemon/tapguard/counters.h"
#include "daemon/tapguard/note.h"

namespace main_ {

void link_keyboard_tap() {
  state::State& state = state::get();
  mac::app::TapLinks links;
  links.worker_tx = state.worker_tx;
  links.tap_mutex = &state.tap.mutex;
  links.tap = &state.tap.value;
  links.typed_mutex = &state.typed.mutex;
  links.typed = &state.typed.value;
  links.auto_paused = &tapguard::auto_paused;
  links.counters = &tapguard::tap_counters;
  links.note_slow = [](const char* kind, std::uint64_t micros) { tapguard::post_tap_note(tapguard::Slow{kind, micros}); };
  links.note_disabled = [](const char* why) { tapguard::post_tap_note(tapguard::Disabled{why}); };
  mac::app::set_tap_links(std::move(links));
}

std::optional<std::string> start_keyboard_tap() {
  auto started = mac::app::start_tap();
  // The result is turned round here: a started tap gives an empty optional, so a caller that tests
  // the optional tests for failure.
  if (started) return std::nullopt;
  return started.error();
}

}  // namespace main_
