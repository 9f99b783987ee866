/*
 * Passes the daemon's session calls on to the desktop library: joining the broker, the loss
 * notice, the application loop, SVG rendering and the permission check.
 */
#include "daemon/mac/desktop_session.h"

#include "desktop/application.h"
#include "desktop/broker/client.h"
#include "desktop/image.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"

namespace mac::app {

bool join_desktop() { return desktop::broker::connect(); }

std::string which_desktop() { return desktop::broker::which_desktop(); }
void on_desktop_lost(std::function<void(const std::string& why)> last_word) {
  desktop::broker::on_lost(std::move(last_word));
}

bool on_main_thread() { return desktop::is_main_thread(); }

void become_accessory() { desktop::set_activation_policy(desktop::ActivationPolicy::Accessory); }

void run_application_loop() { desktop::run_application_loop(); }

std::optional<std::string> render_png(std::string_view svg) { return desktop::render_svg_to_png(svg); }

// Accessibility alone is not enough: without listen-event access the answer is false. This only
// checks; request_access does the asking.
bool access_granted() {
  return desktop::preflight(desktop::Permission::Accessibility) && desktop::preflight(desktop::Permission::ListenEvent);
}

}  // namespace mac::app
