#include "desktop/broker/client.h"
#include "desktop/apps.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "core/text/utf8.h"
#include "desktop/application.h"
#include "desktop/event.h"
#include "desktop/pasteboard.h"
#include "desktop/run_loop.h"

namespace desktop {

namespace {

struct Window {
  WindowInfo info;
  TextView view;
  KeyHandler key_handler;
};

struct Apps {
  std::mutex mutex;
  std::vector<AppInfo> apps;            // running, in start order
  std::map<int, Window> windows;        // by id
  std::vector<int> order;               // window ids, front-most last
  std::map<int, int> response_ms;       // by pid
  std::optional<int> front_pid;
  std::optional<int> previous_front_pid;  // the application in front before the current one
  std::vector<ActivationObserver> observers;
  int next_pid = 50000;
  int next_window = 1;
};

Apps& apps_state() {
  static auto* a = new Apps();
  return *a;
}

std::string default_name(const std::string& bundle_id) {
  auto dot = bundle_id.rfind('.');
  return dot == std::string::npos ? bundle_id : bundle_id.substr(dot + 1);
}

std::u16string to_u16(std::string_view s) { return utf8::to_utf16(s); }
std::string to_u8(std::u16string_view s) { return utf8::from_utf16(s); }

// The key window of the front application, under the lock.
Window* key_window(Apps& a) {
  if (!a.front_pid) return nullptr;
  for (auto it = a.order.rbegin(); it != a.order.rend(); ++it) {
    auto w = a.windows.find(*it);
    if (w != a.windows.end() && w->second.info.pid == *a.front_pid) return &w->second;
  }
  return nullptr;
}

// Makes `pid` the front application; gives the observers to call when it changed.
std::vector<ActivationObserver> bring_to_front(Apps& a, int pid) {
  if (a.front_pid == pid) return {};
  a.previous_front_pid = a.front_pid;
  a.front_pid = pid;
  return a.observers;
}

void notify(std::vector<ActivationObserver> observers, AppInfo app) {
  if (observers.empty()) return;
  post_main([observers = std::move(observers), app] {
    for (const auto& observer : observers) observer(app);
  });
}

std::optional<AppInfo> find_app(const Apps& a, int pid) {
  for (const auto& app : a.apps)
    if (app.pid == pid) return app;
  return std::nullopt;
}

bool too_slow(Apps& a, int pid, int timeout_ms, bool* timed_out) {
  auto it = a.response_ms.find(pid);
  bool slow = it != a.response_ms.end() && it->second > timeout_ms;
  if (timed_out) *timed_out = slow;
  return slow;
}

}  // namespace

double measure_text(std::u16string_view text) { return 8.0 * static_cast<double>(text.size()); }

int open_window(const WindowSpec& spec) {
  if (auto* c = broker::client()) {
    return broker::get<int>(c->call("open_window", {{"bundle_id", spec.bundle_id}, {"app_name", spec.app_name}, {"title", spec.title},
                                   {"document", spec.document}, {"url", spec.url}, {"text", spec.text}, {"pid", spec.pid}}));
  }
  auto& a = apps_state();
  std::vector<ActivationObserver> observers;
  AppInfo app;
  int id;
  {
    std::lock_guard lock(a.mutex);
    auto found = std::find_if(a.apps.begin(), a.apps.end(), [&](const AppInfo& x) {
      return spec.pid != 0 ? x.pid == spec.pid : x.bundle_id == spec.bundle_id;
    });
    if (found == a.apps.end() && spec.pid != 0) {
      a.apps.push_back({spec.pid, spec.bundle_id, spec.app_name.empty() ? default_name(spec.bundle_id) : spec.app_name});
      found = a.apps.end() - 1;
    } else if (found == a.apps.end()) {
      a.apps.push_back({a.next_pid++, spec.bundle_id, spec.app_name.empty() ? default_name(spec.bundle_id) : spec.app_name});
      found = a.apps.end() - 1;
    }
    app = *found;
    id = a.next_window++;
    Window w;
    w.info = {id, app.pid, spec.title, spec.document, spec.url, Rect{100.0 + 20 * (id % 10), 100.0 + 20 * (id % 10), 800, 600}};
    w.view.text = to_u16(spec.text);
    w.view.selection = {w.view.text.size(), 0};
    a.windows[id] = std::move(w);
    a.order.push_back(id);
    observers = bring_to_front(a, app.pid);
  }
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
  a.windows.erase(window_id);
  a.order.erase(std::remove(a.order.begin(), a.order.end(), window_id), a.order.end());
}

void activate(int pid) {
  if (auto* c = broker::client()) {
    c->call("activate", {{"pid", pid}});
    return;
  }
  auto& a = apps_state();
  std::vector<ActivationObserver> observers;
  std::optional<AppInfo> app;
  {
    std::lock_guard lock(a.mutex);
    app = find_app(a, pid);
    if (!app) return;
    // Its most recent window becomes the key window.
    for (auto it = a.order.rbegin(); it != a.order.rend(); ++it) {
      if (a.windows[*it].info.pid == pid) {
        int id = *it;
        a.order.erase(std::next(it).base());
        a.order.push_back(id);
        break;
      }
    }
    observers = bring_to_front(a, pid);
  }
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
  {
    std::lock_guard lock(a.mutex);
    auto it = a.windows.find(window_id);
    if (it == a.windows.end()) return;
    app = find_app(a, it->second.info.pid);
    if (!app) return;
    a.order.erase(std::remove(a.order.begin(), a.order.end(), window_id), a.order.end());
    a.order.push_back(window_id);
    observers = bring_to_front(a, app->pid);
  }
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
  {
    std::lock_guard lock(a.mutex);
    if (a.front_pid != pid || !a.previous_front_pid || *a.previous_front_pid == pid) return;
    for (const auto& [id, w] : a.windows)
      if (w.info.pid == pid) return;
    back = find_app(a, *a.previous_front_pid);
    if (!back) return;
    observers = bring_to_front(a, back->pid);
  }
  notify(std::move(observers), *back);
}

std::optional<AppInfo> front_app() {
  if (auto* c = broker::client()) {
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

void register_app(const AppInfo& app) {
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  if (!find_app(a, app.pid)) a.apps.push_back(app);
}

void unregister_app(int pid) {
  auto& a = apps_state();
  std::vector<ActivationObserver> observers;
  std::optional<AppInfo> next;
  {
    std::lock_guard lock(a.mutex);
    a.apps.erase(std::remove_if(a.apps.begin(), a.apps.end(), [&](const AppInfo& x) { return x.pid == pid; }), a.apps.end());
    for (auto it = a.windows.begin(); it != a.windows.end();) {
      if (it->second.info.pid == pid) {
        a.order.erase(std::remove(a.order.begin(), a.order.end(), it->first), a.order.end());
        it = a.windows.erase(it);
      } else {
        ++it;
      }
    }
    a.response_ms.erase(pid);
    if (a.front_pid != pid) return;
    a.front_pid.reset();
    if (!a.order.empty()) {
      next = find_app(a, a.windows[a.order.back()].info.pid);
      if (next) observers = bring_to_front(a, next->pid);
    }
  }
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
  if (timed_out) *timed_out = false;
  Window* w = key_window(a);
  if (!w || too_slow(a, w->info.pid, timeout_ms, timed_out)) return std::nullopt;
  FocusedElement e;
  e.role = "AXTextArea";
  e.value = to_u8(w->view.text);
  e.selection = w->view.selection;
  // The caret's line and column in the deterministic font.
  std::u16string_view before(w->view.text.data(), std::min(w->view.selection.location, w->view.text.size()));
  auto line_start = before.rfind(u'\n');
  std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), u'\n'));
  auto column = line_start == std::u16string_view::npos ? before : before.substr(line_start + 1);
  e.selection_bounds = {w->info.frame.x + measure_text(column), w->info.frame.y + 16.0 * static_cast<double>(line),
                        8.0 * static_cast<double>(w->view.selection.length), 16};
  return e;
}

void set_app_response_ms(int pid, int ms) {
  if (auto* c = broker::client()) {
    c->call("set_app_response_ms", {{"pid", pid}, {"ms", ms}});
    return;
  }
  auto& a = apps_state();
  std::lock_guard lock(a.mutex);
  a.response_ms[pid] = ms;
}

std::optional<std::string> window_text(int window_id) {
  if (auto* c = broker::client()) {
    auto j = c->call("window_text", {{"window", window_id}});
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
  if (auto text = pasteboard_plain_text(pasteboard_items())) insert_window_text(window_id, *text);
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
  a.observers.push_back(std::move(observer));
}

void set_window_key_handler(int window_id, KeyHandler handler) {
  if (auto* c = broker::client()) {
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
  if (try_key_equivalent(event)) return;
  KeyHandler handler;
  int window_id = 0;
  {
    std::lock_guard lock(a.mutex);
    Window* w = key_window(a);
    if (!w) return;
    window_id = w->info.id;
    if (w->key_handler) {
      handler = w->key_handler;
    } else if (command && (event.keycode == kKeyV || event.keycode == kKeyC)) {
      // Handled below, on the main thread, where the pasteboard lives.
    } else if (command || control) {
      return;  // other shortcuts insert nothing
    } else if (event.keycode == kKeyReturn || event.keycode == kKeyKeypadEnter) {
      insert_text(w->view, u"\n");
      return;
    } else if (event.keycode == kKeyTab) {
      insert_text(w->view, u"\t");
      return;
    } else if (event.keycode == kKeyDelete) {
      delete_backward(w->view);
      return;
    } else {
      insert_text(w->view, event.text);
      return;
    }
  }
  if (handler) {
    post_main([handler = std::move(handler), event] { handler(event); });
    return;
  }
  // cmd+V and cmd+C go through the pasteboard, which only the main thread may touch. The main
  // loop may be busy or absent (a headless test): the edit is posted and done when it runs.
  bool paste = event.keycode == kKeyV;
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
      if (selected.empty()) return;
      pasteboard_clear();
      pasteboard_write({PasteItem{{{kTypePlainText, to_u8(selected)}}}});
    }
  });
}

}  // namespace desktop
