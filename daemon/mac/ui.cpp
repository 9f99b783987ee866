/*
 * Gives the interface calls empty bodies that return at once and drop their arguments, except for
 * the overlay paint, which is posted to the main queue as a job.
 */
#include "daemon/mac/ui.h"

#include "daemon/overlay/show.h"
#include "desktop/run_loop.h"

namespace mac::ui {

void set_tooltip(const std::string&) {}
void flash_status(const std::string&) {}
void set_paused(bool) {}
void set_tap_error(std::optional<std::string>) {}
void refresh_async() {}
void rebuild_packs(std::vector<state::PackEntry>, state::MenuStatus) {}
void edit_config() {}
void open(std::vector<std::string>) {}
void unlock_dialog() {}
void choose_config_folder() {}

void post_overlay_paint() {
  desktop::post_main([] { overlay::take_pending(); });
}

}  // namespace mac::ui
