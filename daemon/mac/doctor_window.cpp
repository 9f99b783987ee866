/*
 * Passes the Doctor's window calls on to the desktop library, naming a window by the integer that
 * create_window gave. Work from other threads reaches the windows through the two post functions
 * at the end.
 */
#include "daemon/mac/doctor_window.h"

#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/run_loop.h"

namespace mac::doctor {

int create_window(const std::string& title) { return desktop::create_own_window(title); }
void make_key(int window) { desktop::make_key_window(window); }
void activate() { desktop::activate_ignoring_other_apps(); }
bool is_window_visible(int window) { return desktop::is_visible(window); }
void close_window(int window) { desktop::close_window(window); }
void set_labels(int window, std::vector<std::string> labels) { desktop::set_window_labels(window, std::move(labels)); }
std::vector<std::string> window_labels(int window) { return desktop::window_labels(window); }
void clear_buttons(int window) { desktop::clear_window_buttons(window); }
void button(int window, const std::string& title, int tag, std::function<void()> on_press) {
  desktop::add_window_button(window, title, tag, std::move(on_press));
}
void set_default_button(int window, std::optional<int> tag) { desktop::set_window_default_button(window, tag); }
std::optional<std::string> window_text(int window) { return desktop::window_text(window); }

// The job is owned and moved along because it may run after this call has returned; whatever it
// captures by reference must live until then.
void post_main(std::function<void()> job) { desktop::post_main(std::move(job)); }
// A reference is enough here, since the caller waits for the job to finish.
void post_main_and_wait(const std::function<void()>& job) { desktop::post_main_and_wait(job); }

}  // namespace mac::doctor
