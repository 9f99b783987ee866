/*
 * Keeps the running applications, their windows with text views, and the front application. Where
 * a function finds a broker client, it sends the request to the broker; otherwise it works on one
 * shared state under one mutex. Code that may change the front application notes the change count
 * under the lock, makes the change, releases the lock, then calls tell_front and notify, because
 * observers must run without that lock. Key events enter through deliver_to_front, which edits the
 * key window's text at once or posts the work to the main queue.
 */
#include "desktop/broker/client.h"
#include "desktop/apps.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "core/text/utf8.h"
#include "desktop/app_behaviour.h"
#include "desktop/application.h"
#include "desktop/event.h"
#include "desktop/keyboard.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"
#include "desktop/system.h"

namespace desktop {

namespace {

// A window names its application only by info.pid. Closing hides it and takes its id out of
// Apps::order but leaves the record in the map, so its text and title can still be read and
// make_key_window can show it again.
struct Window {
  WindowInfo info;
  TextView view;
  // When set, it receives the window's key presses in place of the built-in text editing.
  KeyHandler key_handler;
  bool visible = true;        // false once closed by its close box
  bool in_text_view = true;   // false: the focus is on an element without a caret
  std::vector<WebArea> web_areas;
};

// The mutex guards every other field. Each id in order must also be a key of windows: loops over
// order use windows[id], which would silently create an empty window for an id that is missing.
struct Apps {
  std::mutex mutex;
  std::vector<AppInfo> apps;            // running, in start order
  std::map<int, Window> windows;        // by id
  std::vector<int> order;               // window ids, front-most last
  std::map<int, int> response_ms;       // by pid
  std::optional<int> front_pid;
  std::optional<int> previous_front_pid;  // the application in front before the current one
  std::vector<ActivationObserver> observers;
  // Goes up with each change of front_pid, also when it becomes empty. Comparing it with an
  // earlier reading shows whether the front moved in between.
  std::uint64_t front_change = 0;
  std::vector<FrontObserver> front_observers;
  int next_pid = 50000;
  int next_window = 1;
};

// Allocated once and never deleted, so threads that still run while the process exits do not meet
// a destroyed mutex.
Apps& apps_state() {
  static auto* a = new Apps();
  return *a;
}

// "com.example.editor" gives "editor"; an id without a dot is used whole.
std::string default_name(const std::string& bundle_id) {
  auto dot = bundle_id.rfind('.');
  return dot == std::string::npos ? bundle_id : bundle_id.substr(dot + 1);
}

// Views hold UTF-16, so selection positions count UTF-16 units, while the public functions take
// and give UTF-8. These two convert at that border.
std::u16string to_u16(std::string_view s) { return utf8::to_utf16(s); }
std::string to_u8(std::u16string_view s) { return utf8::from_utf16(s); }

// The key window of the front application, under the lock.
Window* key_window(Apps& a) {
  if (!a.front_pid) return nullptr;
  // The front-most id is last, so the search runs backwards. An application in front without an
  // open window gives null. The pointer may be used only while the lock is held.
  for (auto it = a.order.rbegin(); it != a.order.rend(); ++it) {
    auto w = a.windows.find(*it);
    if (w != a.windows.end() && w->second.info.pid == *a.front_pid) return &w->second;
  }
  return nullptr;
}

// Makes `pid` the front application; gives the observers to call when it changed.
std::vector<ActivationObserver> bring_to_front(Apps& a, int pid) {
  // An empty list means no change, so the caller's notify then posts nothing. Otherwise the
  // observers are copied out, to be called after the lock is released.
  if (a.front_pid == pid) return {};
  a.previous_front_pid = a.front_pid;
  a.front_pid = pid;
  ++a.front_change;
  return a.observers;
}

std::optional<AppInfo> find_app(const Apps& a, int pid);

// Tells the front observers the front application now when it changed since `seen`; one change at
// a time, so that each observer hears them in order.
void tell_front(std::uint64_t seen) {
  // Held while the observers run, and taken before Apps::mutex, never after it. An observer
  // therefore must not itself change the front application on this thread, as that would come back
  // here and lock it again.
  static auto* telling = new std::mutex();
  auto& a = apps_state();
  std::lock_guard told(*telling);
  std::vector<FrontObserver> observers;
  FrontState now;
  {
    std::lock_guard lock(a.mutex);
    // The state told is the one now, not the caller's own change. If two threads move the count
    // from 4 to 5 and from 5 to 6 before either gets here, both tell 6: an observer can miss a
    // number or hear one twice, but the numbers never go back.
    if (a.front_change == seen || a.front_observers.empty()) return;
    now.change = a.front_change;
    if (a.front_pid) now.app = find_app(a, *a.front_pid);
    observers = a.front_observers;
  }
  std::vector<std::size_t> done;
  // Called without Apps::mutex, so an observer may read the state. One that returns false is
  // dropped.
  for (std::size_t i = 0; i < observers.size(); ++i)
    if (!observers[i](now)) done.push_back(i);
  if (done.empty()) return;
  // Dropped by position: the list only grows meanwhile, so those positions still hold.
  std::lock_guard lock(a.mutex);
  // Goes from the highest position down, because erasing moves later elements: with 1 and 3 to
  // drop, erasing 1 first would put the observer from 3 at 2.
  for (auto it = done.rbegin(); it != done.rend(); ++it)
    a.front_observers.erase(a.front_observers.begin() + static_cast<std::ptrdiff_t>(*it));
}

// The front application in a client: its copy, kept by the broker's pushes.
struct FrontCopy {
  // Until known is set, front_app asks the broker. Once it is set, an empty state.app is a real
  // answer: no application is in front.
  std::mutex mutex;
  bool known = false;
  FrontState state;
};

FrontCopy& front_copy() {
  static auto* copy = new FrontCopy();
  return *copy;
}

// Activation is refused while the screen is locked or another process holds the focus.
bool may_come_to_front(int pid) {
  // Callers hold Apps::mutex here, so neither this check nor focus_lock may call anything that
  // takes it.
  if (screen_locked()) return false;
  auto holder = focus_lock();
  // The process that holds the focus may still bring itself forward.
  return !holder || *holder == pid;
}

// The observers run later on the main queue, with the application as it was at the change; by then
// another one may be in front.
void notify(std::vector<ActivationObserver> observers, AppInfo app) {
  if (observers.empty()) return;
  post_main([observers = std::move(observers), app] {
    for (const auto& observer : observers) observer(app);
  });
}

// The caller holds the lock. The result is a copy, so it stays valid after the lock is released
// and when a.apps grows.
std::optional<AppInfo> find_app(const Apps& a, int pid) {
  for (const auto& app : a.apps)
    if (app.pid == pid) return app;
  return std::nullopt;
}

// The window's focused element: its text view with the selection's bounds, or an element
// without a caret when the focus is elsewhere.
FocusedElement text_element(const Window& w) {
  FocusedElement e;
  if (!w.in_text_view) {
    e.role = "AXGroup";
    e.has_selection = false;
    return e;
  }
  e.role = "AXTextArea";
  e.value = to_u8(w.view.text);
  // The window is const, so select works on a copy, and the caret's place below is computed from
  // that copy.
  TextView view = w.view;
  select(view, view.selection);
  e.selection = view.selection;
  // The caret's line and column in the deterministic font.
  std::u16string_view before(view.text.data(), view.selection.location);
  auto line_start = before.rfind(u'\n');
  std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), u'\n'));
  auto column = line_start == std::u16string_view::npos ? before : before.substr(line_start + 1);
  e.selection_bounds = {w.info.frame.x + measure_text(column), w.info.frame.y + 16.0 * static_cast<double>(line),
                        8.0 * static_cast<double>(view.selection.length), 16};
  return e;
}

std::optional<CaretMove> caret_move(std::uint16_t keycode) {
  switch (keycode) {
    case kKeyArrowLeft: return CaretMove::Left;
    case kKeyArrowRight: return CaretMove::Right;
    case kKeyArrowUp: return CaretMove::Up;
    case kKeyArrowDown: return CaretMove::Down;
    case kKeyHome: return CaretMove::Home;
    case kKeyEnd: return CaretMove::End;
    case kKeyPageUp: return CaretMove::PageUp;
    case kKeyPageDown: return CaretMove::PageDown;
    // Not a caret key: deliver_to_front goes on to treat the event as text.
    default: return std::nullopt;
  }
}

// Nothing waits here: the set response time is only compared with the timeout. A time of 200
// against a timeout of 200 still counts as answered, and an application without a set time is
// never slow. timed_out may be null.
bool too_slow(Apps& a, int pid, int timeout_ms, bool* timed_out) {
  auto it = a.response_ms.find(pid);
  bool slow = it != a.response_ms.end() && it->second > timeout_ms;
  if (timed_out) *timed_out = slow;
  return slow;
}

}  // namespace

// Each UTF-16 unit is 8 wide: "abc" measures 24, and a character stored as a surrogate pair
// measures 16.
double measure_text(std::u16string_view text) { return 8.0 * static_cast<double>(text.size()); }

int open_window(const WindowSpec& spec) {
  if (auto* c = broker::client()) {
    wire::Json pages = wire::Json::array();
    for (const auto& area : spec.web_areas) pages.push_back({{"url", area.url}, {"width", area.width}, {"height", area.height}});
    return broker::get<int>(c->call("open_window", {{"bundle_id", spec.bundle_id}, {"app_name", spec.app_name}, {"title", spec.title},
                                   {"document", spec.document}, {"url", spec.url}, {"text", spec.text}, {"pid", spec.pid},
                                   {"web_areas", pages}}));
  }
  auto& a = apps_state();
  std::vector<ActivationObserver> observers;
  AppInfo app;
  int id;
  std::uint64_t seen;
  {
    std::lock_guard lock(a.mutex);
    seen = a.front_change;
    // A pid in the spec decides alone. With pid 0, the first running application with the same
    // bundle id gets the window, so opening twice for one bundle id gives one application with two
    // windows.
    auto found = std::find_if(a.apps.begin(), a.apps.end(), [&](const AppInfo& x) {
      return spec.pid != 0 ? x.pid == spec.pid : x.bundle_id == spec.bundle_id;
    });
    if (found == a.apps.end() && spec.pid != 0) {
      a.apps.push_back({spec.pid, spec.bundle_id, spec.app_name.empty() ? default_name(spec.bundle_id) : spec.app_name});
      found = a.apps.end() - 1;
    } else if (found == a.apps.end()) {
      // No pid was given and no such application runs, so it is started under a pid from the
      // counter.
      a.apps.push_back({a.next_pid++, spec.bundle_id, spec.app_name.empty() ? default_name(spec.bundle_id) : spec.app_name});
      found = a.apps.end() - 1;
    }
    // Copied because found points into a.apps and cannot be used once the lock is released.
    app = *found;
    id = a.next_window++;
    Window w;
    // Windows are staggered by 20 in both directions and start over after ten: id 3 opens at 160,
    // 160, id 10 at 100, 100 and id 13 at 160, 160 again.
    w.info = {id, app.pid, spec.title, spec.document, spec.url, Rect{100.0 + 20 * (id % 10), 100.0 + 20 * (id % 10), 800, 600}};
    w.view.text = to_u16(spec.text);
    // The caret starts behind the text, with nothing selected.
    w.view.selection = {w.view.text.size(), 0};
    w.web_areas = spec.web_areas;
    if (w.info.url.empty() && !w.web_areas.empty()) w.info.url = w.web_areas.front().url;
    a.windows[id] = std::move(w);
    a.order.push_back(id);
    // When activation is refused, the window still exists and is last in order; only the front
    // application stays as it was.
    if (may_come_to_front(app.pid)) observers = bring_to_front(a, app.pid);
  }
  // Must come after the block above, since tell_front takes Apps::mutex itself. If nothing
  // changed, the count equals seen and it returns at once.
  tell_front(seen);
  notify(std::move(observers), app);
  return id;
}

void close_window(int window_id) {
  if (auto* c = broker::client()) {
    c->call("close_window", {{"window", window_id}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it == a.windows.end()) return;
  // The front application does not change here, even when this was its last open window. Closing
  // an unknown or already closed window has no effect.
  it->second.visible = false;
  a.order.erase(std::remove(a.order.begin(), a.order.end(), window_id), a.order.end());
}

bool is_visible(int window_id) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("is_visible", {{"window", window_id}}));
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  return it != a.windows.end() && it->second.visible;
}

void activate(int pid) {
  if (auto* c = broker::client()) {
    c->call("activate", {{"pid", pid}});
    return;
  }
  auto& a = apps_state();
  std::vector<ActivationObserver> observers;
  std::optional<AppInfo> app;
  std::uint64_t seen;
  {
    std::lock_guard lock(a.mutex);
    seen = a.front_change;
    app = find_app(a, pid);
    // An unknown pid or a refused activation leaves the window order untouched too.
    if (!app || !may_come_to_front(pid)) return;
    // Its most recent window becomes the key window.
    for (auto it = a.order.rbegin(); it != a.order.rend(); ++it) {
      if (a.windows[*it].info.pid == pid) {
        int id = *it;
        // erase needs a forward iterator. A reverse iterator's base() points one element past the
        // one it names, so stepping on first makes base() point at this id. The loop must end
        // afterwards, because the erase invalidates it.
        a.order.erase(std::next(it).base());
        a.order.push_back(id);
        break;
      }
    }
    // If the application was already in front, its window has still been raised, but no observer
    // is called.
    observers = bring_to_front(a, pid);
  }
  tell_front(seen);
  notify(std::move(observers), *app);
}

void make_key_window(int window_id) {
  if (auto* c = broker::client()) {
    c->call("make_key_window", {{"window", window_id}});
    return;
  }
  auto& a = apps_state();
  std::vector<ActivationObserver> observers;
  std::optional<AppInfo> app;
  std::uint64_t seen;
  {
    std::lock_guard lock(a.mutex);
    seen = a.front_change;
    auto it = a.windows.find(window_id);
    if (it == a.windows.end()) return;
    app = find_app(a, it->second.info.pid);
    if (!app) return;
    // Shows a closed window again.
    it->second.visible = true;
    // Taken out before it is appended, so that an id stands in order only once. A closed window is
    // not in order, and then this removes nothing.
    a.order.erase(std::remove(a.order.begin(), a.order.end(), window_id), a.order.end());
    a.order.push_back(window_id);
    // Unlike activate, a refusal here comes after the window was raised and shown.
    if (!may_come_to_front(app->pid)) return;
    observers = bring_to_front(a, app->pid);
  }
  tell_front(seen);
  notify(std::move(observers), *app);
}

void resign_if_windowless(int pid) {
  if (auto* c = broker::client()) {
    c->call("resign_if_windowless", {{"pid", pid}});
    return;
  }
  auto& a = apps_state();
  std::vector<ActivationObserver> observers;
  std::optional<AppInfo> back;
  std::uint64_t seen;
  {
    std::lock_guard lock(a.mutex);
    seen = a.front_change;
    // Acts only when pid is in front and a different application was there before it; otherwise
    // there is nothing to go back to.
    if (a.front_pid != pid || !a.previous_front_pid || *a.previous_front_pid == pid) return;
    for (const auto& [id, w] : a.windows)
      if (w.info.pid == pid) return;
    // The earlier application may have ended since; then the front stays with pid.
    back = find_app(a, *a.previous_front_pid);
    if (!back) return;
    observers = bring_to_front(a, back->pid);
  }
  tell_front(seen);
  notify(std::move(observers), *back);
}

std::optional<AppInfo> front_app() {
  if (auto* c = broker::client()) {
    {
      auto& copy = front_copy();
      std::lock_guard lock(copy.mutex);
      // Answers from the pushed copy without a call to the broker. The inner block releases the
      // copy's lock before the call below, so a push can be stored while that call waits.
      if (copy.known) return copy.state.app;
    }
    return broker::decode(c->call("front_app"), wire::app_from);
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  if (!a.front_pid) return std::nullopt;
  return find_app(a, *a.front_pid);
}

std::vector<AppInfo> running_apps() {
  if (auto* c = broker::client()) {
    return broker::decode_list(c->call("running_apps"), wire::app_from);
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  return a.apps;
}

// Works on this process's own state, with no forwarding. A pid that is already listed keeps its
// first entry.
void register_app(const AppInfo& app) {
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  if (!find_app(a, app.pid)) a.apps.push_back(app);
}

void unregister_app(int pid) {
  auto& a = apps_state();
  std::vector<ActivationObserver> observers;
  std::optional<AppInfo> next;
  std::uint64_t seen;
  {
    std::lock_guard lock(a.mutex);
    seen = a.front_change;
    a.apps.erase(std::remove_if(a.apps.begin(), a.apps.end(), [&](const AppInfo& x) { return x.pid == pid; }), a.apps.end());
    for (auto it = a.windows.begin(); it != a.windows.end();) {
      if (it->second.info.pid == pid) {
        // Leaves order before the window leaves the map, while it->first is still valid. Going on
        // from what erase returns keeps the loop's iterator good.
        a.order.erase(std::remove(a.order.begin(), a.order.end(), it->first), a.order.end());
        it = a.windows.erase(it);
      } else {
        ++it;
      }
    }
    a.response_ms.erase(pid);
    if (a.front_pid != pid) return;
    // Cleared before another application is brought forward, so bring_to_front records no previous
    // application instead of the pid that has just gone.
    a.front_pid.reset();
    // Counted here as well, so the front observers hear of it when no application takes over. When
    // one does, the count rises by two, but tell_front is called once, with the final state.
    ++a.front_change;
    if (!a.order.empty()) {
      // The owner of the front-most remaining window takes over.
      next = find_app(a, a.windows[a.order.back()].info.pid);
      if (next) observers = bring_to_front(a, next->pid);
    }
  }
  tell_front(seen);
  if (next) notify(std::move(observers), *next);
}

AppInfo own_app() {
  if (auto* c = broker::client()) {
    // Kept once known; the process is registered by its hello, so the broker always knows it.
    static const std::optional<AppInfo> mine = broker::decode(c->call("own_app"), wire::app_from);
    return mine.value_or(AppInfo{static_cast<int>(::getpid()), "com.halvern.quillmar", "quillmar"});
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  int pid = static_cast<int>(::getpid());
  // Without a broker, the process enters itself in the list the first time it is asked for.
  if (auto app = find_app(a, pid)) return *app;
  a.apps.push_back({pid, "com.halvern.quillmar", "quillmar"});
  return a.apps.back();
}

std::optional<WindowInfo> focused_window(int pid, int timeout_ms, bool* timed_out) {
  if (auto* c = broker::client()) {
    auto j = c->call("focused_window", {{"pid", pid}, {"timeout", timeout_ms}});
    if (timed_out) *timed_out = j.is_object() && j.value("timed_out", wire::Json(false)) == true;
    if (!j.is_object() || !j.contains("window")) return std::nullopt;
    return broker::decode(j["window"], wire::window_from);
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  // Checked before the windows, so a slow application reports a timeout even when it has no
  // window.
  if (too_slow(a, pid, timeout_ms, timed_out)) return std::nullopt;
  for (auto it = a.order.rbegin(); it != a.order.rend(); ++it) {
    const auto& w = a.windows[*it];
    if (w.info.pid == pid) return w.info;
  }
  return std::nullopt;
}

std::optional<FocusedElement> focused_element(int timeout_ms, bool* timed_out) {
  if (auto* c = broker::client()) {
    auto j = c->call("focused_element", {{"timeout", timeout_ms}});
    if (timed_out) *timed_out = j.is_object() && j.value("timed_out", wire::Json(false)) == true;
    if (!j.is_object() || !j.contains("element")) return std::nullopt;
    return broker::decode(j["element"], wire::element_from);
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  // Cleared first because too_slow, which otherwise sets it, is skipped when there is no key
  // window.
  if (timed_out) *timed_out = false;
  Window* w = key_window(a);
  if (!w || too_slow(a, w->info.pid, timeout_ms, timed_out)) return std::nullopt;
  return text_element(*w);
}

// Needs neither focus nor a timely answer: it works for a window in the background, a closed one,
// or one whose application is slow.
std::optional<FocusedElement> window_text_element(int window_id) {
  if (auto* c = broker::client()) {
    auto j = c->call("window_text_element", {{"window", window_id}});
    if (!j.is_object()) return std::nullopt;
    return wire::element_from(j);
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it == a.windows.end()) return std::nullopt;
  return text_element(it->second);
}

int app_response_ms(int pid) {
  if (auto* c = broker::client()) {
    return broker::get<int>(c->call("app_response_ms", {{"pid", pid}}));
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.response_ms.find(pid);
  // 0 stands for an application without a set time.
  return it == a.response_ms.end() ? 0 : it->second;
}

std::vector<WebArea> window_web_areas(int window_id) {
  if (auto* c = broker::client()) {
    std::vector<WebArea> out;
    for (const auto& j : c->call("window_web_areas", {{"window", window_id}}))
      out.push_back({j.value("url", ""), j.value("width", 0.0), j.value("height", 0.0)});
    return out;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  // An unknown window and a window without pages both give an empty list.
  return it == a.windows.end() ? std::vector<WebArea>{} : it->second.web_areas;
}

void set_window_web_areas(int window_id, std::vector<WebArea> areas) {
  if (auto* c = broker::client()) {
    wire::Json pages = wire::Json::array();
    for (const auto& area : areas) pages.push_back({{"url", area.url}, {"width", area.width}, {"height", area.height}});
    c->call("set_window_web_areas", {{"window", window_id}, {"web_areas", pages}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it != a.windows.end()) it->second.web_areas = std::move(areas);
}

void navigate_window(int window_id, const std::string& url) {
  if (auto* c = broker::client()) {
    c->call("navigate_window", {{"window", window_id}, {"url", url}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it == a.windows.end()) return;
  it->second.info.url = url;
  // The first page follows the window's address, so the two agree; open_window likewise takes a
  // missing address from the first page.
  if (!it->second.web_areas.empty()) it->second.web_areas.front().url = url;
}

void set_window_title(int window_id, const std::string& title) {
  if (auto* c = broker::client()) {
    c->call("set_window_title", {{"window", window_id}, {"title", title}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it != a.windows.end()) it->second.info.title = title;
}

void set_window_caret(int window_id, bool in_text_view) {
  if (auto* c = broker::client()) {
    c->call("set_window_caret", {{"window", window_id}, {"in_text_view", in_text_view}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  // With false, the focused element is reported without a caret, and deliver_to_front drops typing
  // unless the window has a key handler.
  if (it != a.windows.end()) it->second.in_text_view = in_text_view;
}

void set_app_response_ms(int pid, int ms) {
  if (auto* c = broker::client()) {
    c->call("set_app_response_ms", {{"pid", pid}, {"ms", ms}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  // The pid need not be running yet. unregister_app forgets the value.
  a.response_ms[pid] = ms;
}

std::optional<std::string> window_text(int window_id) {
  if (auto* c = broker::client()) {
    auto j = c->call("window_text", {{"window", window_id}});
    // Keeps an unknown window, which has no text, apart from a window whose text is empty.
    if (!j.is_string()) return std::nullopt;
    return j.get<std::string>();
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it == a.windows.end()) return std::nullopt;
  return to_u8(it->second.view.text);
}

void set_window_text(int window_id, const std::string& text) {
  if (auto* c = broker::client()) {
    c->call("set_window_text", {{"window", window_id}, {"text", text}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it == a.windows.end()) return;
  it->second.view.text = to_u16(text);
  // The old selection could lie beyond the new text, so the caret is put at its end.
  it->second.view.selection = {it->second.view.text.size(), 0};
}

void insert_window_text(int window_id, const std::string& text) {
  if (auto* c = broker::client()) {
    c->call("insert_window_text", {{"window", window_id}, {"text", text}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it != a.windows.end()) insert_text(it->second.view, to_u16(text));
}

void paste_into_window(int window_id) {
  // No branch for the broker is needed: the window functions called below forward on their own.
  // They also take Apps::mutex, so this must be called without it. Plain text wins over a picture
  // when the pasteboard has both.
  auto items = pasteboard_items();
  if (auto text = pasteboard_plain_text(items)) {
    insert_window_text(window_id, *text);
    return;
  }
  // A picture without text: a terminal pastes nothing, a text view takes it as an attachment.
  auto info = window_info(window_id);
  if (!info) return;
  for (const auto& app : running_apps())
    if (app.pid == info->pid && is_terminal_app(app.bundle_id)) return;
  for (const auto& item : items)
    if (item.find(kTypePng) || item.find(kTypeTiff) || item.find(kTypeSvg)) {
      insert_window_text(window_id, "\xEF\xBF\xBC");  // U+FFFC, the attachment character
      // One attachment character is inserted, however many pictures there are.
      return;
    }
}

void select_window_text(int window_id, TextRange range) {
  if (auto* c = broker::client()) {
    c->call("select_window_text", {{"window", window_id}, {"location", range.location}, {"length", range.length}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it != a.windows.end()) select(it->second.view, range);
}

std::optional<WindowInfo> window_info(int window_id) {
  if (auto* c = broker::client()) {
    return broker::decode(c->call("window_info", {{"window", window_id}}), wire::window_from);
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it == a.windows.end()) return std::nullopt;
  return it->second.info;
}

std::vector<WindowInfo> all_windows() {
  if (auto* c = broker::client()) {
    return broker::decode_list(c->call("all_windows"), wire::window_from);
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  std::vector<WindowInfo> out;
  // Gives the open windows from back to front; closed ones are not in order and so are left out.
  for (int id : a.order) out.push_back(a.windows[id].info);
  return out;
}

void observe_activation(ActivationObserver observer) {
  if (auto* c = broker::client()) {
    // Every notice the broker pushes runs all of this process's handlers: it is asked only once.
    if (c->on_activation(std::move(observer)) == 1) c->call("observe_activation");
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  // Only later activations are reported; the application now in front is not announced.
  a.observers.push_back(std::move(observer));
}

FrontState observe_front(FrontObserver observer) {
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  a.front_observers.push_back(std::move(observer));
  // Taken under the same lock as the registration, so no change can slip between the two: what is
  // not in this answer will be told to the observer.
  FrontState now{a.front_change, std::nullopt};
  if (a.front_pid) now.app = find_app(a, *a.front_pid);
  return now;
}

void note_front(const FrontState& state) {
  auto& copy = front_copy();
  std::lock_guard lock(copy.mutex);
  // Keeps a late notice from undoing a newer one: with change 6 stored, change 5 is dropped. An
  // equal number is stored again, which is harmless.
  if (copy.known && state.change < copy.state.change) return;
  copy.state = state;
  copy.known = true;
}

void set_window_key_handler(int window_id, KeyHandler handler) {
  if (auto* c = broker::client()) {
    // The handler stays in this process and is stored before the broker is told, so a key that
    // arrives right after the call finds it.
    c->on_window_key(window_id, std::move(handler));
    c->call("set_window_key_handler", {{"window", window_id}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  auto it = a.windows.find(window_id);
  if (it != a.windows.end()) it->second.key_handler = std::move(handler);
}

void deliver_to_front(const Event& event) {
  if (event.type != kKeyDown) return;
  auto& a = apps_state();
  bool command = (event.flags & kFlagCommand) != 0;
  bool control = (event.flags & kFlagControl) != 0;
  // Key equivalents come first, ahead of even the window's own handler, and are tried before
  // Apps::mutex is taken.
  if (try_key_equivalent(event)) return;
  KeyHandler handler;
  int window_id = 0;
  {
    std::lock_guard lock(a.mutex);
    Window* w = key_window(a);
    if (!w) return;
    // Only the id is kept for later: w must not be used once the lock is released.
    window_id = w->info.id;
    auto app = find_app(a, w->info.pid);
    // The text lines that fit into the frame, used for page up and down: a height of 600 gives 37.
    auto page_lines = static_cast<std::size_t>(w->info.frame.height / 16);
    if (w->key_handler) {
      // Comes first in the chain, so the handler also gets shortcuts, and keys pressed while the
      // focus is outside the text view.
      handler = w->key_handler;
    } else if (!w->in_text_view) {
      return;  // the focus is on an element that takes no typing
    } else if (command && (event.keycode == kKeyV || event.keycode == kKeyC)) {
      // Handled below, on the main thread, where the pasteboard lives.
    } else if (command || control) {
      // Stands before the editing keys, so control with Return or Delete changes nothing in the
      // text.
      return;  // other shortcuts insert nothing
    } else if (event.keycode == kKeyReturn || event.keycode == kKeyKeypadEnter) {
      // Return presses the window's default button when it has one (handled below), else breaks the line.
      if (!has_default_button(window_id)) {
        // has_default_button is asked while Apps::mutex is held, so it must not take that mutex.
        insert_text(w->view, u"\n");
        return;
      }
    } else if (event.keycode == kKeyTab) {
      insert_text(w->view, u"\t");
      return;
    } else if (event.keycode == kKeyDelete) {
      delete_backward(w->view);
      return;
    } else if (event.keycode == kKeyForwardDelete) {
      delete_forward(w->view);
      return;
    } else if (auto move = caret_move(event.keycode)) {
      move_caret(w->view, *move, page_lines);
      return;
    } else if (app && takes_one_unit_per_event(app->bundle_id) && event.text.size() > 1) {
      // Such an application keeps the first character of an event that carries several.
      bool pair = event.text[0] >= 0xD800 && event.text[0] <= 0xDBFF && event.text[1] >= 0xDC00 && event.text[1] <= 0xDFFF;
      // A character beyond U+FFFF takes two units: U+1F600 is D83D DE00, and keeping only the
      // first would leave half a character. For "ab" just "a" is kept.
      insert_text(w->view, std::u16string_view(event.text).substr(0, pair ? 2 : 1));
      return;
    } else {
      insert_text(w->view, event.text);
      return;
    }
  }
  // Reached with a handler, with cmd+V or cmd+C, or with Return for a default button; the other
  // cases returned above. The handler was copied, so replacing it meanwhile does not disturb this
  // event.
  if (handler) {
    post_main([handler = std::move(handler), event] { handler(event); });
    return;
  }
  if (!command) {
    // Without a handler or command, only Return in a window with a default button is left.
    press_default_button(window_id);
    return;
  }
  // cmd+V and cmd+C go through the pasteboard, which only the main thread may touch. The main
  // loop may be busy or absent (a headless test): the edit is posted and done when it runs.
  bool paste = event.keycode == kKeyV;
  // Captures the window's id, not a pointer, because the window may be gone when the main queue
  // gets to it.
  post_main([window_id, paste] {
    auto& st = apps_state();
    if (paste) {
      paste_into_window(window_id);
    } else {
      std::u16string selected;
      {
        std::lock_guard lock(st.mutex);
        auto it = st.windows.find(window_id);
        if (it == st.windows.end()) return;
        selected = selected_text(it->second.view);
      }
      // With nothing selected, the copy leaves the pasteboard as it was. The text was taken under
      // the lock, which is released before the pasteboard is touched.
      if (selected.empty()) return;
      pasteboard_clear();
      pasteboard_write({PasteItem{{{kTypePlainText, to_u8(selected)}}}});
    }
  });
}

}  // namespace desktop
