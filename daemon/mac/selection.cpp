#include "daemon/mac/selection.h"

#include <pthread.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/sys/clock.h"
#include "daemon/mac/front_app.h"
#include "daemon/mac/inject.h"
#include "daemon/mac/pasteboard.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"

namespace mac::worker {

namespace {

constexpr std::uint16_t KEY_C = 8;
constexpr std::uint16_t KEY_V = 9;
constexpr std::uint64_t FLAG_COMMAND = 0x100000;
constexpr auto COPY_WAIT = std::chrono::milliseconds(150);
// How long an application's late answer to command-C is still put right.
constexpr auto LATE_COPY_WAIT = std::chrono::milliseconds(350);

bool post_shortcut(std::uint16_t keycode) {
  return inject::post_key(keycode, true, FLAG_COMMAND) && inject::post_key(keycode, false, FLAG_COMMAND);
}

// Command-C answered after we stopped waiting: the selection then replaced the user's clipboard
// with nobody left to put it back. The first change within a short while is taken to be that
// answer and undone, unless the program wrote the pasteboard itself meanwhile (the next chord's
// paste): that write is not the answer, and putting the snapshot back over it would take the
// paste's content away before the application reads it.
void watch_late_copy(keys::PasteSnapshot snapshot, std::int64_t count, std::uint64_t own_writes) {
  auto shared = std::make_shared<keys::PasteSnapshot>(std::move(snapshot));
  auto ticket = std::make_shared<PendingRestore>(PendingRestore::follow_up());
  auto body = [shared, ticket, count, own_writes] {
    auto until = sys::now() + LATE_COPY_WAIT;
    while (sys::now() < until) {
      sys::sleep_for(std::chrono::milliseconds(10));
      if (pasteboard::own_writes() != own_writes) break;
      if (pasteboard::change_count() != count) {
        // Checked again on the main thread, where the program's writes run, so that none slips
        // in between the check and the restore.
        desktop::post_main_and_wait([&] {
          if (pasteboard::own_writes() == own_writes) pasteboard::restore_snapshot(*shared);
        });
        break;
      }
    }
    shared->wipe();
  };
  try {
    std::thread([body] {
      pthread_setname_np(pthread_self(), "qm-late-copy");
      body();
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the late answer is not waited for.
  }
}

struct PngCache {
  std::mutex mutex;
  std::string svg;
  std::string png;
};

PngCache& png_cache() {
  static auto* cache = new PngCache();
  return *cache;
}

}  // namespace

// Rendered once per distinct SVG text: the mutex is held while rendering, so one diagram is never
// rendered twice at once.
std::optional<std::string> cached_png(const std::string& svg) {
  auto& cache = png_cache();
  std::lock_guard lock(cache.mutex);
  if (!cache.png.empty() && cache.svg == svg) return cache.png;
  auto png = pasteboard::render_png(svg);
  if (png) {
    cache.svg = svg;
    cache.png = *png;
  }
  return png;
}

bool excalidraw_in_front() {
  auto pid = app::frontmost_pid();
  if (!pid) return false;
  auto title = app::focused_window_title(*pid, app::deadline_in(100));
  return title && title->find("Excalidraw") != std::string::npos;
}

qm::Result<std::optional<std::string>> copy_selection() {
  // The copy borrows the user's clipboard too: ending the process waits until it is back.
  auto restore_due = PendingRestore::begin();
  if (!restore_due) return qm::fail(ENDING);
  std::uint64_t own_writes = pasteboard::own_writes();
  std::int64_t before = pasteboard::change_count();
  keys::PasteSnapshot snapshot = user_snapshot(before);
  if (!post_shortcut(KEY_C)) return qm::fail(POST_FAILED);
  auto deadline = sys::now() + COPY_WAIT;
  while (pasteboard::change_count() == before) {
    if (sys::now() >= deadline) {
      watch_late_copy(std::move(snapshot), before, own_writes);
      return std::optional<std::string>();
    }
    sys::sleep_for(std::chrono::milliseconds(5));
  }
  // Read and put back in one main-thread job: nothing can write in between.
  std::optional<std::string> text;
  desktop::post_main_and_wait([&] {
    text = pasteboard::text();
    pasteboard::restore_snapshot(snapshot);
  });
  return text;
}

qm::Result<void> paste_offer(std::vector<keys::TypedBytes> offer, int delay,
                             std::optional<keys::ParkedSnapshot> parked) {
  if (!app::frontmost_pid()) return qm::fail(NO_FRONT_APP);
  // Counted from before our content is written, so that ending the process now waits for the
  // restore below; once the process is ending nothing is written any more.
  auto restore_due = PendingRestore::begin();
  if (!restore_due) return qm::fail(ENDING);
  // One main-thread job: the user's clipboard kept (the parked snapshot when nothing changed since
  // the chord started), the offer written and command-V posted. Posted from there, the shortcut
  // follows the write at once instead of after this thread has woken up again; a post that fails
  // puts the clipboard back before anyone else can write.
  keys::PasteSnapshot snapshot;
  std::int64_t written = 0;
  bool posted = false;
  desktop::post_main_and_wait([&] {
    std::int64_t count = pasteboard::change_count();
    if (parked && parked->count == count) snapshot = std::move(parked->snapshot);
    else snapshot = user_snapshot(count);
    written = pasteboard::put_items(std::move(offer));
    posted = post_shortcut(KEY_V);
    if (!posted && pasteboard::change_count() == written) pasteboard::restore_snapshot(snapshot);
  });
  parked.reset();
  if (!posted) {
    snapshot.wipe();
    return qm::fail(POST_FAILED);
  }
  spawn_restore(std::move(snapshot), delay, written);
  return {};
}

}  // namespace mac::worker
