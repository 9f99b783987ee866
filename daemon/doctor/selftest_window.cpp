#include "daemon/doctor/selftest_window.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/sys/replace.h"
#include "daemon/base/exit.h"
#include "daemon/base/panic.h"
#include "daemon/doctor/selftest_report.h"
#include "daemon/mac/selftest_window.h"

namespace mac::selftest {
namespace {

void write_view(const std::filesystem::path& dir, const std::string& text) {
  // The runner reads the view whole: it is replaced, never seen half-written.
  (void)sys::replace_file((dir / "view").string(), text, {.new_mode = 0600, .keep_mode = false, .follow_links = false});
}

}  // namespace

void window_worker(const std::string& window_dir) {
  const std::filesystem::path dir(window_dir);
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    std::error_code ec;
    if (std::filesystem::exists(dir / "quit", ec)) main_::exit_from_thread(0);
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(120)) main_::exit_from_thread(0);
    // `clear` goes only once the text is empty and the view says so: the runner types its next
    // chord as soon as `clear` is gone, and a clear still to come would wipe what it typed.
    bool clear = std::filesystem::exists(dir / "clear", ec);
    WindowLook seen = read_window(clear);
    write_view(dir, ::doctor::format_view(seen.key, seen.text));
    if (clear) std::filesystem::remove(dir / "clear", ec);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void run_window(const std::string& window_dir) {
  open_window();
  try {
    main_::spawn_thread("qm-selftest-win", [window_dir] { window_worker(window_dir); }).detach();
  } catch (const std::exception&) {
    std::fputs("failed to spawn thread\n", stderr);
    main_::exit_from_thread(1);
  }
  run_loop();
}

}  // namespace mac::selftest
