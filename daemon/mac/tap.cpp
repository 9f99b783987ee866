#include "daemon/mac/tap.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "core/sys/channel.h"
#include "daemon/mac/tap_callback.h"
#include "daemon/msg/key_event.h"
#include "desktop/event.h"
#include "desktop/run_loop.h"

namespace mac::app {

namespace {

// The tap thread's one reply: none when the tap runs, else the error text.
using TapReply = std::optional<std::string>;

std::mutex& start_mutex() {
  static auto* m = new std::mutex();
  return *m;
}

void* tap_thread(void* arg) {
  auto* reply = static_cast<sys::OneshotSender<TapReply>*>(arg);
  auto send = [reply](TapReply r) {
    std::move(*reply).send(std::move(r));
    delete reply;
  };
  pthread_setname_np(pthread_self(), "qm-tap");
  if (desktop::is_main_thread()) {
    send(std::string(TAP_MAIN_THREAD_ERROR));
    return nullptr;
  }
  desktop::TapId tap = desktop::create_tap(desktop::TapLocation::Session, desktop::TapPlacement::Head,
                                           desktop::TapOptions::Active, keys::TAP_EVENT_MASK, tap_callback);
  if (tap == 0) {
    send(std::string(TAP_ACCESS_ERROR));
    return nullptr;
  }
  publish_tap_handle(tap);
  desktop::add_tap_to_current_run_loop(tap);
  desktop::enable_tap(tap, true);
  send(std::nullopt);
  for (;;) desktop::current_run_loop().run();
}

void send_started(std::optional<std::string> error) {
  if (const TapHandlers* handlers = tap_handlers()) handlers->on_started(std::move(error));
}

}  // namespace

bool tap_running() {
  desktop::TapId tap = tap_handle();
  return tap != 0 && desktop::is_tap_enabled(tap);
}

qm::Result<void> start_tap() {
  std::lock_guard lock(start_mutex());
  if (desktop::TapId tap = tap_handle()) {
    // The tap exists: it runs, or the system disabled it when access was taken away. Enabling it
    // again is refused while access is still missing.
    if (desktop::is_tap_enabled(tap)) return {};
    desktop::enable_tap(tap, true);
    if (desktop::is_tap_enabled(tap)) return {};
    return qm::fail(std::string(TAP_ACCESS_ERROR));
  }
  // A tap without the shared state would pass every key and report nothing: a wiring fault.
  if (!tap_handlers()) return qm::fail(std::string(TAP_NOT_LINKED_ERROR));
  auto [tx, rx] = sys::oneshot<TapReply>();
  auto* reply = new sys::OneshotSender<TapReply>(std::move(tx));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, tap_thread, reply);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete reply;
    return qm::fail(std::string(std::strerror(rc)));
  }
  auto answer = rx.recv();
  if (!answer) return qm::fail(answer.error());
  if (*answer) return qm::fail(std::move(**answer));
  return {};
}

void tap_retry() {
  pthread_setname_np(pthread_self(), "qm-tap-retry");
  for (int round = 0; round < 120; ++round) {
    ::sleep(1);
    if (start_tap()) {
      send_started(std::nullopt);
      return;
    }
  }
}

void tap_start_once() {
  auto started = start_tap();
  send_started(started ? std::nullopt : std::optional<std::string>(started.error()));
}

void check_tap_health() {
  // Only the tap guard's thread calls this.
  static bool reported_down = false;
  if (tap_handle() == 0) return;  // never started: the start's own report stands
  auto started = start_tap();
  if (!started && !reported_down) {
    reported_down = true;
    send_started(started.error());
  } else if (started && reported_down) {
    reported_down = false;
    send_started(std::nullopt);
  }
}

}  // namespace mac::app
