#include "desktop/broker/client.h"
#include "desktop/event.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "desktop/apps.h"
#include "desktop/keyboard.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"

namespace desktop {

namespace {

struct Tap {
  TapId id = 0;
  int pid = 0;  // the process the tap belongs to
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
  bool routing = false;  // a thread is routing the queue (the router's or a poster's)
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

bool tap_allowed(TapOptions options) {
  return options == TapOptions::ListenOnly ? preflight(Permission::ListenEvent)
                                           : (preflight(Permission::Accessibility) || preflight(Permission::ListenEvent));
}

// Whether the event would pass a tap of the process; called with the router's lock held.
bool passes_tap_of(Router& r, const Event& event, TapLocation location, int pid) {
  for (const auto& [at, list] : r.taps) {
    if (static_cast<int>(at) < static_cast<int>(location)) continue;
    for (const auto& tap : list)
      if (tap->pid == pid && tap->enabled && tap->loop && (tap->mask & event_mask_bit(event.type))) return true;
  }
  return false;
}

void route(Event event, TapLocation location) {
  // Each tap with the loop it was bound to when the event set out (taken under the lock).
  std::vector<std::pair<std::shared_ptr<Tap>, std::shared_ptr<RunLoop>>> path;
  // Secure Input keeps typed keys from every process's taps but its holder's.
  std::optional<int> secure_pid;
  if (event.type == kKeyDown || event.type == kKeyUp)
    if (auto holder = secure_input_holder()) secure_pid = holder->pid;
  {
    auto& r = router();
    std::lock_guard lock(r.mutex);
    static const TapLocation order[] = {TapLocation::Hid, TapLocation::Session, TapLocation::AnnotatedSession};
    for (TapLocation at : order) {
      if (static_cast<int>(at) < static_cast<int>(location)) continue;
      for (const auto& tap : r.taps[at])
        if (tap->enabled && tap->loop && (tap->mask & event_mask_bit(event.type)) && (!secure_pid || tap->pid == *secure_pid))
          path.emplace_back(tap, tap->loop);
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

// Routes the queue until it is empty. A caller serving process `poster` stops at the first event
// on its way to a tap of that process and leaves it to the router's thread, unless `step_aside`
// frees it of that service there: then it routes on. The caller holds the lock and the routing
// role; while it does, no one else takes from the queue.
void drain(Router& r, std::unique_lock<std::mutex>& lock, std::optional<int> poster = std::nullopt,
           const std::function<bool()>* step_aside = nullptr) {
  while (!r.queue.empty()) {
    if (poster && passes_tap_of(r, r.queue.front().first, r.queue.front().second, *poster)) {
      if (!step_aside || !*step_aside) return;
      lock.unlock();
      bool free = (*step_aside)();
      lock.lock();
      if (!free) return;
      poster.reset();
      continue;
    }
    auto item = std::move(r.queue.front());
    r.queue.pop_front();
    r.pending.fetch_sub(1, std::memory_order_relaxed);
    lock.unlock();
    route(std::move(item.first), item.second);
    lock.lock();
    ++r.routed;
    r.idle_cv.notify_all();
  }
}

void router_thread() {
  pthread_setname_np(pthread_self(), "qm-desk-route");
  auto& r = router();
  std::unique_lock lock(r.mutex);
  for (;;) {
    if (r.queue.empty()) {
      lock.unlock();
      spin_briefly([&] { return r.pending.load(std::memory_order_acquire) != 0; });
      lock.lock();
    }
    r.cv.wait(lock, [&] { return !r.queue.empty() && !r.routing; });
    r.routing = true;
    drain(r, lock);
    r.routing = false;
  }
}

// Set while a thread defers the routing of what it posts to itself, and once it has posted.
thread_local bool t_route_here = false;
thread_local bool t_posted_here = false;

// Queues an event for the router thread (started with the first event).
void enqueue(const Event& event, TapLocation location);

}  // namespace

TapId create_tap(TapLocation location, TapPlacement placement, TapOptions options, std::uint64_t mask,
                 TapCallback callback) {
  if (auto* c = broker::client()) {
    auto id = c->call("create_tap", {{"location", static_cast<int>(location)}, {"placement", static_cast<int>(placement)},
                                     {"options", static_cast<int>(options)}, {"mask", mask}});
    if (!id.is_number()) return 0;
    c->add_tap(id.get<TapId>(), std::move(callback));
    secure_input_enabled();  // subscribes to Secure Input changes before any callback asks
    return id.get<TapId>();
  }
  return create_tap_for(static_cast<int>(::getpid()), location, placement, options, mask, std::move(callback));
}

TapId create_tap_for(int pid, TapLocation location, TapPlacement placement, TapOptions options, std::uint64_t mask,
                     TapCallback callback) {
  if (!tap_allowed(options)) return 0;
  auto& r = router();
  std::lock_guard lock(r.mutex);
  auto tap = std::make_shared<Tap>();
  tap->id = r.next_id++;
  tap->pid = pid;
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
  if (auto tap = find_tap(r, id)) tap->enabled = enabled && tap_allowed(tap->options);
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
    c->post(event, location);
    return;
  }
  if (!preflight(Permission::PostEvent)) return;
  enqueue(event, location);
}

void post_hardware_event(const Event& event) {
  if (auto* c = broker::client()) {
    c->call("post_hardware_event", {{"event", wire::to_json(event)}});
    return;
  }
  enqueue(event, TapLocation::Hid);
}

namespace {

void enqueue(const Event& event, TapLocation location) {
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
  if (t_route_here) t_posted_here = true;
  else r.cv.notify_one();
}

}  // namespace

RoutingHere::RoutingHere(int poster, std::function<bool()> step_aside)
    : poster_(poster), step_aside_(std::move(step_aside)), outer_(t_route_here) {
  t_route_here = true;
}

RoutingHere::~RoutingHere() {
  t_route_here = outer_;
  if (outer_ || !t_posted_here) return;  // nothing posted: the router's lock is not taken
  t_posted_here = false;
  auto& r = router();
  std::unique_lock lock(r.mutex);
  if (r.routing) return;  // whoever routes goes on until the queue is empty
  r.routing = true;
  drain(r, lock, poster_, &step_aside_);
  r.routing = false;
  bool left = !r.queue.empty();
  lock.unlock();
  if (left) r.cv.notify_one();
}

void type_hardware_key(std::uint16_t keycode, std::uint64_t flags, std::u16string text, bool down) {
  press_hardware_key(keycode, down, flags, std::move(text));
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

bool disable_tap_with_notice(TapId id, std::uint32_t notice) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("disable_tap_with_notice", {{"tap", id}, {"notice", notice}}));
  }
  std::shared_ptr<Tap> tap;
  std::shared_ptr<RunLoop> loop;
  {
    auto& r = router();
    std::lock_guard lock(r.mutex);
    tap = find_tap(r, id);
    if (!tap) return false;
    tap->enabled = false;
    loop = tap->loop;
  }
  if (loop) {
    Event e;
    e.type = notice;
    loop->post([tap, e] { tap->callback(e.type, e); });
  }
  return true;
}

std::vector<TapInfo> all_taps() {
  if (auto* c = broker::client()) {
    std::vector<TapInfo> out;
    for (const auto& j : c->call("all_taps"))
      out.push_back({j.value("tap", TapId{0}), j.value("pid", 0), static_cast<TapLocation>(j.value("location", 1) % 3),
                     static_cast<TapOptions>(j.value("options", 0) % 2), j.value("enabled", false)});
    return out;
  }
  auto& r = router();
  std::lock_guard lock(r.mutex);
  std::vector<TapInfo> out;
  for (const auto& [location, list] : r.taps)
    for (const auto& tap : list) out.push_back({tap->id, tap->pid, tap->location, tap->options, tap->enabled});
  return out;
}

void disable_taps_without_access() {
  bool active_ok = preflight(Permission::Accessibility) || preflight(Permission::ListenEvent);
  bool listen_ok = preflight(Permission::ListenEvent);
  auto& r = router();
  std::lock_guard lock(r.mutex);
  for (auto& [location, list] : r.taps)
    for (auto& tap : list)
      if (!(tap->options == TapOptions::ListenOnly ? listen_ok : active_ok)) tap->enabled = false;
}

}  // namespace desktop
