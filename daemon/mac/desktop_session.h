// The daemon's hold on the desktop: the shared desktop when a broker serves the desktop folder,
// else the process's own in-process desktop; headless either way. Also the application loop that
// the main thread ends in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mac::app {

// Connects to the desktop's broker when one answers; gives whether this process now uses the
// shared desktop. Prints nothing: the daemon writes which_desktop() into its diagnostics log.
bool join_desktop();
// Which desktop the process uses, as one line of text ("using the shared desktop in …").
std::string which_desktop();

// `last_word` runs with the reason when the shared desktop goes away, just before the process ends.
void on_desktop_lost(std::function<void(const std::string& why)> last_word);

bool on_main_thread();

// No Dock icon, no main window: a menu-bar accessory.
void become_accessory();

// Runs the main queue for the rest of the process.
[[noreturn]] void run_application_loop();

// SVG text rendered to PNG bytes at the image's own size; none when it cannot be rendered.
std::optional<std::string> render_png(std::string_view svg);

// Whether Accessibility trust and Input Monitoring (listen-event access) are both granted.
bool access_granted();
// Asks for the missing permissions; never waits for the answer (defined with the front
// application, mac/front_app.cpp).
void request_access();

}  // namespace mac::app
