/*
 * Sets up the user interface on the main thread, then gives that thread to the application loop.
 * The Doctor opener is registered before the menu is built, and onboarding comes last before the
 * loop.
 */
#include "daemon/main/run.h"

#include <cstdio>
#include <cstdlib>

#include "daemon/mac/desktop_session.h"
#include "daemon/mac/ui.h"
#include "daemon/doctor/window.h"
#include "daemon/config/packs.h"
#include "daemon/worker/reload.h"
#include "daemon/state/state.h"
#include "daemon/main/onboarding.h"
#include "daemon/ui/timer.h"

namespace ui {

void run() {
  if (!mac::app::on_main_thread()) {
    std::fputs("ui::run on main thread\n", stderr);
    std::abort();
  }
  mac::app::become_accessory();
  start_timer();
  mac::ui::set_open_doctor(mac::doctor::open_window);
  mac::ui::install_ui();
  state::State& state = state::get();
  std::optional<std::string> error;
  {
    // The text is copied in its own scope, so the mutex is free again before the menu refresh and
    // the endless loop.
    std::lock_guard lock(state.last_error.mutex);
    error = state.last_error.value;
  }
  // Its rebuild job is the menu's first refresh.
  if (error) state::refresh_packs_menu(*error);
  else state::refresh_packs_menu(state.current()->order.size());
  onboard();
  mac::app::run_application_loop();
}

}  // namespace ui
