#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/sys/replace.h"
#include "core/text/markup.h"
#include "daemon/doctor/selftest_report.h"
#include "daemon/base/exit.h"
#include "daemon/base/panic.h"
#include "daemon/keys/paste_offer.h"
#include "daemon/mac/pasteboard.h"
#include "daemon/mac/selftest_window.h"
#include "desktop/application.h"
#include "desktop/apps.h"
#include "desktop/broker/client.h"
#include "desktop/event.h"
#include "desktop/run_loop.h"

namespace mac::selftest {
namespace {

// The window, touched only on the main thread.
int window_id = 0;

// The view's text, emptied first when asked.
std::string read_window(bool clear) {
  if (clear) desktop::set_window_text(window_id, "");
  desktop::AppInfo me = desktop::own_app();
  auto focused = desktop::focused_window(me.pid, 50);
  bool key = desktop::is_active() && focused && focused->id == window_id;
  return ::doctor::format_view(key, desktop::window_text(window_id).value_or(""));
}

// The Edit menu's Paste of a rich text view: the HTML flavour as the view renders it, else the
// plain text.
void paste() {
  keys::PasteSnapshot board = pasteboard::snapshot();
  for (const auto& item : board.items)
    for (const auto& [type, bytes] : item)
      if (type == keys::TYPE_HTML) {
        desktop::insert_window_text(window_id, markup::plain_text(bytes));
        return;
      }
  desktop::paste_into_window(window_id);
}

void write_view(const std::filesystem::path& dir, const std::string& text) {
  // The runner reads the view whole: it is replaced, never seen half-written.
  (void)sys::replace_file((dir / "view").string(), text, {.new_mode = 0600, .keep_mode = false, .follow_links = false});
}

void window_worker(const std::filesystem::path& dir) {
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    std::error_code ec;
    if (std::filesystem::exists(dir / "quit", ec)) main_::exit_from_thread(0);
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(120)) main_::exit_from_thread(0);
    bool clear = std::filesystem::remove(dir / "clear", ec);
    std::string view;
    desktop::post_main_and_wait([&] { view = read_window(clear); });
    write_view(dir, view);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

void run_window(const std::string& window_dir) {
  desktop::broker::connect();
  desktop::set_activation_policy(desktop::ActivationPolicy::Regular);
  window_id = desktop::create_own_window("quillmar selftest");
  desktop::set_key_equivalent(u'v', desktop::kFlagCommand, paste);
  desktop::make_key_window(window_id);
  desktop::activate_ignoring_other_apps();
  try {
    main_::spawn_thread("qm-selftest-win", [dir = std::filesystem::path(window_dir)] { window_worker(dir); }).detach();
  } catch (const std::exception&) {
    std::fputs("failed to spawn thread\n", stderr);
    main_::exit_from_thread(1);
  }
  desktop::run_application_loop();
}

}  // namespace mac::selftest
