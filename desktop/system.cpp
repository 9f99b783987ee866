#include "desktop/broker/client.h"
#include "desktop/system.h"

#include <array>
#include <mutex>

#include "desktop/apps.h"

namespace desktop {

namespace {

struct SystemState {
  std::mutex mutex;
  std::array<bool, 4> granted{true, true, true, true};
  bool grant_on_request = true;
  std::optional<SecureInputHolder> secure_input;
  bool screen_locked = false;
  int tap_timeout_ms = 1000;
};

SystemState& sys() {
  static auto* state = new SystemState();
  return *state;
}

}  // namespace

bool preflight(Permission permission) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("preflight", {{"permission", static_cast<int>(permission)}}));
  }
  std::lock_guard lock(sys().mutex);
  return sys().granted[static_cast<std::size_t>(permission)];
}

bool request(Permission permission) {
  if (auto* c = broker::client()) {
    return broker::get<bool>(c->call("request", {{"permission", static_cast<int>(permission)}}));
  }
  std::lock_guard lock(sys().mutex);
  auto& granted = sys().granted[static_cast<std::size_t>(permission)];
  if (sys().grant_on_request) granted = true;
  return granted;
}

void set_permission(Permission permission, bool granted) {
  if (auto* c = broker::client()) {
    c->call("set_permission", {{"permission", static_cast<int>(permission)}, {"granted", granted}});
    return;
  }
  std::lock_guard lock(sys().mutex);
  sys().granted[static_cast<std::size_t>(permission)] = granted;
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
  if (broker::client()) {
    return secure_input_holder().has_value();
  }
  std::lock_guard lock(sys().mutex);
  return sys().secure_input.has_value();
}

std::optional<SecureInputHolder> secure_input_holder() {
  if (auto* c = broker::client()) {
    return broker::decode(c->call("secure_input_holder"), [](const wire::Json& j) {
      return SecureInputHolder{wire::field(j, "pid", 0), wire::field(j, "name", "")};
    });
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
  std::lock_guard lock(sys().mutex);
  sys().secure_input = std::move(holder);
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
