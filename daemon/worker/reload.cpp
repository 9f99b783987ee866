#include "daemon/worker/reload.h"

#include <fmt/format.h>

#include "daemon/base/memory.h"
#include "daemon/log/send.h"
#include "daemon/mac/ui.h"
#include "daemon/state/overlay_show.h"
#include "daemon/config/packs.h"
#include "daemon/state/state.h"
#include "daemon/state/vault_state.h"

namespace worker {

qm::Result<std::size_t> reload_config() {
  state::State& state = state::get();
  // The vault is the daemon's, not the configuration's: a lock or unlock made elsewhere counts
  // also when the configuration does not load.
  state::reload_vault();
  auto loaded = state::load_config_for_publish(state.config_path);
  if (!loaded) {
    log_::send(log_::Error{"reload", loaded.error()});
    std::lock_guard lock(state.last_error.mutex);
    state.last_error.value = loaded.error();
    return qm::fail(loaded.error());
  }
  auto config = std::make_shared<config::Config>(std::move(loaded).value());
  std::size_t count = config->order.size();
  state::apply_settings(state, *config);
  for (const std::string& warning : config->warnings) log_::send(log_::Detail{"config_warning", warning});
  state.config.store(std::move(config), std::memory_order_release);
  {
    std::lock_guard lock(state.last_error.mutex);
    state.last_error.value.reset();
  }
  log_::send(log_::Detail{"reload", fmt::format("{} chords", count)});
  return count;
}

void reload_and_report() {
  auto reloaded = reload_config();
  if (!reloaded) {
    overlay::show(overlay::msg::Notice{
        fmt::format("quillmar.yml: {} \u2014 still using last good config", reloaded.error())});
    state::refresh_packs_menu(reloaded.error());
  } else {
    state::refresh_packs_menu(*reloaded);
  }
  // The build's scratch, and the previous configuration unless a firing still holds it.
  main_::give_back_free_memory();
}

}  // namespace worker

namespace state {

void refresh_packs_menu(MenuStatus status) {
  mac::ui::rebuild_packs(list_packs(get().config_path), std::move(status));
}

}  // namespace state
