/*
 * Holds the labels, buttons and default buttons of windows and the key equivalents of processes in
 * one record behind one mutex. When the process has a broker client, the window calls and
 * set_key_equivalent go to the broker instead, while the callbacks stay with the client in this
 * process. A local press or key looks its callback up under the lock, copies it and runs or posts
 * it after the lock is released. A default button is just a tag, matched with the window's buttons
 * when it is used.
 */
#include "desktop/broker/client.h"
#include "desktop/application.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "desktop/event.h"
#include "desktop/keyboard.h"
#include "desktop/run_loop.h"

namespace desktop {

namespace {

// Both the stored and the typed flags are cut to these bits, so other flag bits cannot spoil a
// match.
constexpr std::uint64_t kModifierMask = kFlagCommand | kFlagAlternate | kFlagControl | kFlagShift;

struct Button {
  WindowButton shown;
  std::function<void()> on_press;
};

// The process id limits an entry to the time when its own application is in front.
struct Equivalent {
  int pid;
  char16_t key;
  std::uint64_t flags;
  std::function<void()> action;
};

struct Application {
  std::mutex mutex;
  ActivationPolicy policy = ActivationPolicy::Regular;
  std::map<int, std::vector<std::string>> labels;
  std::map<int, std::vector<Button>> buttons;
  std::map<int, int> default_buttons;  // window: tag
  std::vector<Equivalent> equivalents;
};

// The object is never deleted, so threads still running while the process exits can go on using
// the mutex.
Application& application() {
  static auto* a = new Application();
  return *a;
}

}  // namespace

// The policy is kept in this process even when there is a broker client.
void set_activation_policy(ActivationPolicy policy) {
  std::lock_guard lock(application().mutex);
  application().policy = policy;
}

ActivationPolicy activation_policy() {
  std::lock_guard lock(application().mutex);
  return application().policy;
}

void activate_ignoring_other_apps() { activate(own_app().pid); }

bool is_active() {
  auto front = front_app();
  return front && front->pid == own_app().pid;
}

int create_own_window(const std::string& title) {
  AppInfo me = own_app();
  return open_window({me.bundle_id, me.name, title, "", "", "", me.pid});
}

void set_window_labels(int window_id, std::vector<std::string> labels) {
  if (auto* c = broker::client()) {
    c->call("set_window_labels", {{"window", window_id}, {"labels", labels}});
    return;
  }
  std::lock_guard lock(application().mutex);
  application().labels[window_id] = std::move(labels);
}

std::vector<std::string> window_labels(int window_id) {
  if (auto* c = broker::client()) {
    return broker::get<std::vector<std::string>>(c->call("window_labels", {{"window", window_id}}));
  }
  std::lock_guard lock(application().mutex);
  // Asking for an unknown window adds an empty entry for it, so even this read changes the map and
  // needs the lock.
  return application().labels[window_id];
}

void add_window_button(int window_id, const std::string& label, int tag, std::function<void()> on_press) {
  if (auto* c = broker::client()) {
    // The callback is registered before the broker hears of the button, so that a press arriving
    // right away finds it.
    c->on_button(window_id, tag, std::move(on_press));
    c->call("add_window_button", {{"window", window_id}, {"label", label}, {"tag", tag}});
    return;
  }
  std::lock_guard lock(application().mutex);
  application().buttons[window_id].push_back({{label, tag}, std::move(on_press)});
}

std::vector<WindowButton> window_buttons(int window_id) {
  if (auto* c = broker::client()) {
    std::vector<WindowButton> out;
    for (const auto& j : c->call("window_buttons", {{"window", window_id}}))
      out.push_back({broker::get<std::string>(j.value("label", wire::Json())), broker::get<int>(j.value("tag", wire::Json()))});
    return out;
  }
  std::lock_guard lock(application().mutex);
  std::vector<WindowButton> out;
  for (const auto& b : application().buttons[window_id]) out.push_back(b.shown);
  return out;
}

void clear_window_buttons(int window_id) {
  if (auto* c = broker::client()) {
    // The callbacks live in this process, so they have to be dropped here besides the buttons at
    // the broker.
    c->forget_buttons(window_id);
    c->call("clear_window_buttons", {{"window", window_id}});
    return;
  }
  std::lock_guard lock(application().mutex);
  // The default tag is left as it is, and applies again once a button with that tag is added.
  application().buttons.erase(window_id);
}

bool press_window_button(int window_id, int tag, bool at_once) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("press_window_button", {{"window", window_id}, {"tag", tag}}));
  }
  // The callback is copied out because it may itself change the window's buttons; called under the
  // lock, it would try to take a mutex its own thread already holds.
  std::function<void()> action;
  {
    std::lock_guard lock(application().mutex);
    for (const auto& b : application().buttons[window_id])
      if (b.shown.tag == tag) {
        // When several buttons share a tag, the first one added is pressed.
        action = b.on_press;
        break;
      }
  }
  if (!action) return false;
  // `at_once` runs the callback on the calling thread. Otherwise it is just queued, so true means
  // that the press was accepted, not that the callback has finished.
  if (at_once) action();
  else post_main(action);
  return true;
}

void set_window_default_button(int window_id, std::optional<int> tag) {
  if (auto* c = broker::client()) {
    c->call("set_window_default_button", {{"window", window_id}, {"tag", tag ? wire::Json(*tag) : wire::Json()}});
    return;
  }
  std::lock_guard lock(application().mutex);
  if (tag)
    application().default_buttons[window_id] = *tag;
  else
    application().default_buttons.erase(window_id);
}

std::optional<int> window_default_button(int window_id) {
  if (auto* c = broker::client()) {
    auto j = c->call("window_default_button", {{"window", window_id}});
    // Null is how a window without a default button is reported.
    if (!j.is_number_integer()) return std::nullopt;
    return j.get<int>();
  }
  std::lock_guard lock(application().mutex);
  auto it = application().default_buttons.find(window_id);
  if (it == application().default_buttons.end()) return std::nullopt;
  return it->second;
}

bool has_default_button(int window_id) {
  auto tag = window_default_button(window_id);
  if (!tag) return false;
  // The tag can outlive its button, so it is checked against the buttons there are now. Both
  // lookups take the lock themselves and must not be called with it held.
  for (const auto& b : window_buttons(window_id))
    if (b.tag == *tag) return true;
  return false;
}

bool press_default_button(int window_id) {
  auto tag = window_default_button(window_id);
  return tag && press_window_button(window_id, *tag);
}

void set_key_equivalent(char16_t key, std::uint64_t flags, std::function<void()> action) {
  if (auto* c = broker::client()) {
    // A function cannot cross the connection, so the broker gets an index that stands for the
    // action.
    int index = c->add_key_equivalent(std::move(action));
    c->call("set_key_equivalent", {{"key", static_cast<int>(key)}, {"flags", flags}, {"index", index}});
    return;
  }
  add_key_equivalent_for(own_app().pid, key, flags, std::move(action));
}

void add_key_equivalent_for(int pid, char16_t key, std::uint64_t flags, std::function<void()> action) {
  std::lock_guard lock(application().mutex);
  application().equivalents.push_back({pid, key, flags & kModifierMask, std::move(action)});
}

void remove_key_equivalents_for(int pid) {
  std::lock_guard lock(application().mutex);
  auto& list = application().equivalents;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Equivalent& e) { return e.pid == pid; }), list.end());
}

bool try_key_equivalent(const Event& event) {
  if (event.type != kKeyDown || (event.flags & kFlagCommand) == 0) return false;
  // The key's own character; a key the layout has none for goes by the event's text.
  std::u16string typed = us_layout_text(event.keycode, false);
  // A key whose layout text is a control character, or not exactly one unit, is judged by the text
  // the event carries.
  if (typed.size() != 1 || typed[0] < 0x20) typed = event.text;
  if (typed.size() != 1) return false;
  // Just A to Z are folded. Shift still counts through the flags: an entry for S with Command
  // alone matches Command-S but not Command-Shift-S.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  auto front = front_app();
  if (!front) return false;
  std::function<void()> action;
  {
    std::lock_guard lock(application().mutex);
    // The loop runs to the end, so of several matching entries the one added last wins.
    for (const auto& e : application().equivalents)
      if (e.pid == front->pid && lower(e.key) == lower(typed[0]) && e.flags == (event.flags & kModifierMask)) action = e.action;
  }
  if (!action) return false;
  // The action is posted, not run here; true tells the caller that the key has been used up.
  post_main(action);
  return true;
}

}  // namespace desktop
