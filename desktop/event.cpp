#include "desktop/broker/client.h"
#include "desktop/event.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "desktop/apps.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"

namespace desktop {

namespace {

struct Tap {
  TapId id = 0;
  TapLocation location = TapLocation::Session;
  TapOptions options = TapOptions::Active;
  std::uint64_t mask = 0;
  TapCallback callback;
  std::shared_ptr<RunLoop> loop;
  bool enabled = false;
};

// One callback's answer, shared between the router and the tap's loop so that a late answer
// after a time-out has somewhere to go.
struct Answer {
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<bool> done{false};
  std::optional<Event> event;
};

struct Router {
  std::mutex mutex;
  std::condition_variable cv;
  std::condition_variable idle_cv;
  // Taps in routing order within each location: heads first (latest head first), then tails.
  std::map<TapLocation, std::vector<std::shared_ptr<Tap>>> taps;
  std::deque<std::pair<Event, TapLocation>> queue;
  std::atomic<std::size_t> pending{0};
  std::uint64_t posted = 0;
  std::uint64_t routed = 0;
  TapId next_id = 1;
  bool started = false;
};

Router& router() {
  static auto* r = new Router();
  return *r;
}

std::shared_ptr<Tap> find_tap(Router& r, TapId id) {
  for (auto& [location, list] : r.taps)
    for (auto& tap : list)
      if (tap->id == id) return tap;
  return nullptr;
}

// Runs one tap's callback on its loop and waits for the answer within the time-out. Gives the
// event to pass on, or none when swallowed.
std::optional<Event> run_tap(const std::shared_ptr<Tap>& tap, const std::shared_ptr<RunLoop>& loop, const Event& event) {
  if (tap->options == TapOptions::ListenOnly) {
    loop->post([tap, event] { tap->callback(event.type, event); });
    return event;
  }
  auto answer = std::make_shared<Answer>();
  loop->post([tap, event, answer] {
    auto result = tap->callback(event.type, event);
    std::lock_guard lock(answer->mutex);
    answer->event = std::move(result);
    answer->done = true;
    answer->cv.notify_one();
  });
  // A tap callback usually answers within microseconds: look for the answer briefly before sleeping.
  spin_briefly([&] { return answer->done.load(std::memory_order_acquire); });
  std::unique_lock lock(answer->mutex);
  if (answer->cv.wait_for(lock, std::chrono::milliseconds(tap_timeout_ms()), [&] { return answer->done.load(); }))
    return answer->event;
  // Too slow: the tap is disabled and told so once its loop is free; the event goes on unchanged.
  {
    std::lock_guard rlock(router().mutex);
    tap->enabled = false;
  }
  Event notice;
  notice.type = kTapDisabledByTimeout;
  loop->post([tap, notice] { tap->callback(notice.type, notice); });
  return event;
}

void route(Event event, TapLocation location) {
  // Each tap with the loop it was bound to when the event set out (taken under the lock).
  std::vector<std::pair<std::shared_ptr<Tap>, std::shared_ptr<RunLoop>>> path;
  {
    auto& r = router();
    std::lock_guard lock(r.mutex);
    static const TapLocation order[] = {TapLocation::Hid, TapLocation::Session, TapLocation::AnnotatedSession};
    for (TapLocation at : order) {
      if (static_cast<int>(at) < static_cast<int>(location)) continue;
      for (const auto& tap : r.taps[at])
        if (tap->enabled && tap->loop && (tap->mask & event_mask_bit(event.type))) path.emplace_back(tap, tap->loop);
    }
  }
  for (const auto& [tap, loop] : path) {
    {
      std::lock_guard lock(router().mutex);
      if (!tap->enabled) continue;  // disabled by an earlier event's time-out meanwhile
    }
    auto next = run_tap(tap, loop, event);
    if (!next) return;
    event = std::move(*next);
  }
  deliver_to_front(event);
}

void router_thread() {
  pthread_setname_np(pthread_self(), "qm-desk-route");
  auto& r = router();
  for (;;) {
    std::pair<Event, TapLocation> item;
    {
      std::unique_lock lock(r.mutex);
      if (r.queue.empty()) {
        lock.unlock();
        spin_briefly([&] { return r.pending.load(std::memory_order_acquire) != 0; });
        lock.lock();
      }
      r.cv.wait(lock, [&] { return !r.queue.empty(); });
      item = std::move(r.queue.front());
      r.queue.pop_front();
      r.pending.fetch_sub(1, std::memory_order_relaxed);
    }
    route(std::move(item.first), item.second);
    {
      std::lock_guard lock(r.mutex);
      ++r.routed;
    }
    r.idle_cv.notify_all();
  }
}

}  // namespace

TapId create_tap(TapLocation location, TapPlacement placement, TapOptions options, std::uint64_t mask,
                 TapCallback callback) {
  if (auto* c = broker::client()) {
    auto id = c->call("create_tap", {{"location", static_cast<int>(location)}, {"placement", static_cast<int>(placement)},
                                     {"options", static_cast<int>(options)}, {"mask", mask}});
    if (!id.is_number()) return 0;
    c->add_tap(id.get<TapId>(), std::move(callback));
    return id.get<TapId>();
  }
  bool allowed = options == TapOptions::ListenOnly
                     ? preflight(Permission::ListenEvent)
                     : (preflight(Permission::Accessibility) || preflight(Permission::ListenEvent));
  if (!allowed) return 0;
  auto& r = router();
  std::lock_guard lock(r.mutex);
  auto tap = std::make_shared<Tap>();
  tap->id = r.next_id++;
  tap->location = location;
  tap->options = options;
  tap->mask = mask;
  tap->callback = std::move(callback);
  auto& list = r.taps[location];
  if (placement == TapPlacement::Head) list.insert(list.begin(), tap);
  else list.push_back(tap);
  return tap->id;
}

void add_tap_to_current_run_loop(TapId id) {
  if (auto* c = broker::client()) {
    c->bind_tap(id, current_run_loop_shared());
    return;
  }
  add_tap_to_run_loop(id, current_run_loop_shared());
}

void add_tap_to_run_loop(TapId id, std::shared_ptr<RunLoop> loop) {
  auto& r = router();
  std::lock_guard lock(r.mutex);
  if (auto tap = find_tap(r, id)) tap->loop = std::move(loop);
}

void enable_tap(TapId id, bool enabled) {
  if (auto* c = broker::client()) {
    c->call("enable_tap", {{"tap", id}, {"enabled", enabled}});
    return;
  }
  auto& r = router();
  std::lock_guard lock(r.mutex);
  if (auto tap = find_tap(r, id)) tap->enabled = enabled;
}

bool is_tap_enabled(TapId id) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("is_tap_enabled", {{"tap", id}}));
  }
  auto& r = router();
  std::lock_guard lock(r.mutex);
  auto tap = find_tap(r, id);
  return tap && tap->enabled;
}

void remove_tap(TapId id) {
  if (auto* c = broker::client()) {
    c->call("remove_tap", {{"tap", id}});
    return;
  }
  auto& r = router();
  std::lock_guard lock(r.mutex);
  for (auto& [location, list] : r.taps)
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& t) { return t->id == id; }), list.end());
}

void post_event(const Event& event, TapLocation location) {
  if (auto* c = broker::client()) {
    c->send("post_event", {{"event", wire::to_json(event)}, {"location", static_cast<int>(location)}});
    return;
  }
  auto& r = router();
  {
    std::lock_guard lock(r.mutex);
    if (!r.started) {
      r.started = true;
      std::thread(router_thread).detach();
    }
    r.queue.emplace_back(event, location);
    r.pending.fetch_add(1, std::memory_order_release);
    ++r.posted;
  }
  r.cv.notify_one();
}

void type_hardware_key(std::uint16_t keycode, std::uint64_t flags, std::u16string text, bool down) {
  Event e;
  e.type = down ? kKeyDown : kKeyUp;
  e.keycode = keycode;
  e.flags = flags;
  e.text = std::move(text);
  post_event(e, TapLocation::Hid);
}

void flush_events() {
  if (auto* c = broker::client()) {
    c->call("flush_events");
    return;
  }
  auto& r = router();
  std::unique_lock lock(r.mutex);
  std::uint64_t target = r.posted;
  r.idle_cv.wait(lock, [&] { return r.routed >= target; });
}

}  // namespace desktop
