/*
 * Desktop switches are answered along one of two paths: a process with a broker client sends the
 * question or change as a named JSON request, and one without reads or writes a single SystemState
 * under its mutex. Permission and Secure Input changes also get a rising number there and are told
 * to observers after that mutex is released. In a client, the note_ functions keep local copies
 * ordered by that number, and preflight and secure_input_holder answer from them once filled.
 */
#include "desktop/broker/client.h"
#include "desktop/system.h"

#include <array>
#include <mutex>
#include <vector>

#include "desktop/apps.h"
#include "desktop/event.h"

namespace desktop {

namespace {

struct SystemState {
  std::mutex mutex;
  // Indexed by the value of Permission, so the size must match the number of its enumerators.
  std::array<bool, 4> granted{true, true, true, true};
  bool grant_on_request = true;
  std::optional<SecureInputHolder> secure_input;
  std::uint64_t secure_input_change = 0;
  std::vector<SecureInputObserver> secure_input_observers;
  bool screen_locked = false;
  std::optional<int> focus_lock;
  int tap_timeout_ms = 1000;
  std::uint64_t permission_change = 0;
  std::vector<PermissionObserver> permission_observers;
};

SystemState& sys() {
  // Allocated once and never freed, so a thread still running while the process exits cannot meet
  // a destroyed mutex.
  static auto* state = new SystemState();
  return *state;
}

// A client's copy of the broker's Secure Input, filled by the first question and kept by pushes.
struct SecureInputCopy {
  std::mutex mutex;
  bool subscribed = false;
  SecureInputState state;
};

SecureInputCopy& secure_copy() {
  static auto* copy = new SecureInputCopy();
  return *copy;
}

std::optional<SecureInputHolder> holder_from(const wire::Json& j) {
  if (!j.is_object()) return std::nullopt;
  return SecureInputHolder{broker::get<int>(j.value("pid", wire::Json())), broker::get<std::string>(j.value("name", wire::Json()))};
}

// A client's copy of the broker's permissions, filled when it connects and kept by pushes.
struct PermissionCopy {
  std::mutex mutex;
  // Until this is set, granted holds only false values, which preflight must not take for an
  // answer.
  bool known = false;
  PermissionState state;
};

PermissionCopy& permission_copy() {
  static auto* copy = new PermissionCopy();
  return *copy;
}

// Tells the permission observers the state now; one change at a time, so each hears them in order.
void tell_permissions() {
  static auto* telling = new std::mutex();
  // Held while the observers run, so an observer must not change a permission itself: it would
  // wait here for its own thread.
  std::lock_guard told(*telling);
  std::vector<PermissionObserver> observers;
  PermissionState now;
  {
    std::lock_guard lock(sys().mutex);
    // The number, the values and the observer list are taken under one lock, so an observer
    // registered at the same time either is in this list or already got this change from
    // observe_permissions.
    now = {++sys().permission_change, sys().granted};
    observers = sys().permission_observers;
  }
  std::vector<std::size_t> done;
  for (std::size_t i = 0; i < observers.size(); ++i)
    if (!observers[i](now)) done.push_back(i);
  if (done.empty()) return;
  // Dropped by position: the list only grows meanwhile, so those positions still hold.
  std::lock_guard lock(sys().mutex);
  auto& list = sys().permission_observers;
  // Erased from the back, since each erase shifts what follows: for positions 0 and 2, erasing 0
  // first would move the other to 1.
  for (auto it = done.rbegin(); it != done.rend(); ++it) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
}

}  // namespace

PermissionState observe_permissions(PermissionObserver observer) {
  std::lock_guard lock(sys().mutex);
  sys().permission_observers.push_back(std::move(observer));
  return {sys().permission_change, sys().granted};
}

void note_permissions(const PermissionState& state) {
  auto& copy = permission_copy();
  std::lock_guard lock(copy.mutex);
  // A push can arrive late: with change 5 held, 4 is dropped while 5 or 6 is stored.
  if (copy.known && state.change < copy.state.change) return;
  copy.state = state;
  copy.known = true;
}

bool preflight(Permission permission) {
  if (auto* c = broker::client()) {
    {
      auto& copy = permission_copy();
      std::lock_guard lock(copy.mutex);
      // Until the copy is known the question goes to the broker, with this lock released first so
      // that note_permissions is not held up by the call.
      if (copy.known) return copy.state.granted[static_cast<std::size_t>(permission)];
    }
    return broker::get<bool>(c->call("preflight", {{"permission", static_cast<int>(permission)}}));
  }
  std::lock_guard lock(sys().mutex);
  return sys().granted[static_cast<std::size_t>(permission)];
}

bool request(Permission permission) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("request", {{"permission", static_cast<int>(permission)}}));
  }
  bool granted, changed;
  {
    std::lock_guard lock(sys().mutex);
    auto& slot = sys().granted[static_cast<std::size_t>(permission)];
    // Only a refused permission that gets granted here counts as a change; asking for one already
    // granted tells nobody.
    changed = !slot && sys().grant_on_request;
    if (changed) slot = true;
    granted = slot;
  }
  if (changed) tell_permissions();
  return granted;
}

// Unlike request, this numbers and tells the change even when the value stays the same.
void set_permission(Permission permission, bool granted) {
  if (auto* c = broker::client()) {
    c->call("set_permission", {{"permission", static_cast<int>(permission)}, {"granted", granted}});
    return;
  }
  {
    std::lock_guard lock(sys().mutex);
    sys().granted[static_cast<std::size_t>(permission)] = granted;
  }
  if (!granted) disable_taps_without_access();
  tell_permissions();
}

void set_grant_on_request(bool grant) {
  if (auto* c = broker::client()) {
    c->call("set_grant_on_request", {{"grant", grant}});
    return;
  }
  std::lock_guard lock(sys().mutex);
  sys().grant_on_request = grant;
}

bool secure_input_enabled() {
  // Goes through the holder so that both questions share one copy and one subscription.
  if (broker::client()) {
    return secure_input_holder().has_value();
  }
  std::lock_guard lock(sys().mutex);
  return sys().secure_input.has_value();
}

std::optional<SecureInputHolder> secure_input_holder() {
  if (auto* c = broker::client()) {
    auto& copy = secure_copy();
    {
      std::lock_guard lock(copy.mutex);
      if (copy.subscribed) return copy.state.holder;
    }
    auto j = c->call("observe_secure_input");
    // An answer that is not an object leaves subscribed false, so the next question asks the
    // broker again.
    if (!j.is_object()) return std::nullopt;
    SecureInputState now{broker::get<std::uint64_t>(j.value("change", wire::Json())), holder_from(j.value("holder", wire::Json()))};
    // A push may have landed during the call, so the answer is stored by number and the copy is
    // returned: if the answer is change 3 and a push brought 4, the caller gets 4.
    note_secure_input(now);
    std::lock_guard lock(copy.mutex);
    copy.subscribed = j.is_object();
    return copy.state.holder;
  }
  std::lock_guard lock(sys().mutex);
  return sys().secure_input;
}

void set_secure_input(std::optional<SecureInputHolder> holder) {
  if (auto* c = broker::client()) {
    c->call("set_secure_input", holder ? wire::Json{{"pid", holder->pid}, {"name", holder->name}} : wire::Json::object());
    return;
  }
  // A named holder is a running application, so that finding it by its process id gives its name.
  if (holder && !holder->name.empty()) register_app({holder->pid, "", holder->name});
  // One change at a time is told and its finished observers dropped.
  static auto* telling = new std::mutex();
  std::lock_guard told(*telling);
  std::vector<SecureInputObserver> observers;
  SecureInputState now;
  {
    std::lock_guard lock(sys().mutex);
    sys().secure_input = std::move(holder);
    now = {++sys().secure_input_change, sys().secure_input};
    observers = sys().secure_input_observers;
  }
  // Pointers into the local copy, which does not change until the end, so subtracting its data()
  // below turns each back into a position.
  std::vector<const SecureInputObserver*> done;
  for (const auto& observer : observers)
    if (!observer(now)) done.push_back(&observer);
  if (done.empty()) return;
  // Dropped by position in the copy: the list only grows meanwhile, so those positions still hold.
  std::lock_guard lock(sys().mutex);
  auto& list = sys().secure_input_observers;
  for (auto it = done.rbegin(); it != done.rend(); ++it)
    list.erase(list.begin() + (*it - observers.data()));
}

SecureInputState observe_secure_input(SecureInputObserver observer) {
  std::lock_guard lock(sys().mutex);
  sys().secure_input_observers.push_back(std::move(observer));
  return {sys().secure_input_change, sys().secure_input};
}

void note_secure_input(const SecureInputState& state) {
  auto& copy = secure_copy();
  std::lock_guard lock(copy.mutex);
  if (state.change >= copy.state.change) copy.state = state;
}

bool screen_locked() {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("screen_locked"));
  }
  std::lock_guard lock(sys().mutex);
  return sys().screen_locked;
}

void set_screen_locked(bool locked) {
  if (auto* c = broker::client()) {
    c->call("set_screen_locked", {{"locked", locked}});
    return;
  }
  std::lock_guard lock(sys().mutex);
  sys().screen_locked = locked;
}

std::optional<int> focus_lock() {
  if (auto* c = broker::client()) {
    auto j = c->call("focus_lock");
    // An answer that is not an integer, such as null, means no process holds the focus.
    if (!j.is_number_integer()) return std::nullopt;
    return j.get<int>();
  }
  std::lock_guard lock(sys().mutex);
  return sys().focus_lock;
}

void set_focus_lock(std::optional<int> pid) {
  if (auto* c = broker::client()) {
    c->call("set_focus_lock", pid ? wire::Json{{"pid", *pid}} : wire::Json::object());
    return;
  }
  std::lock_guard lock(sys().mutex);
  sys().focus_lock = pid;
}

int tap_timeout_ms() {
  if (auto* c = broker::client()) {
    return broker::get<int>(c->call("tap_timeout_ms"));
  }
  std::lock_guard lock(sys().mutex);
  return sys().tap_timeout_ms;
}

void set_tap_timeout_ms(int ms) {
  if (auto* c = broker::client()) {
    c->call("set_tap_timeout_ms", {{"ms", ms}});
    return;
  }
  std::lock_guard lock(sys().mutex);
  sys().tap_timeout_ms = ms;
}

}  // namespace desktop
