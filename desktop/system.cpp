#include "desktop/system.h"

#include <array>
#include <mutex>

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
  std::lock_guard lock(sys().mutex);
  return sys().granted[static_cast<std::size_t>(permission)];
}

bool request(Permission permission) {
  std::lock_guard lock(sys().mutex);
  auto& granted = sys().granted[static_cast<std::size_t>(permission)];
  if (sys().grant_on_request) granted = true;
  return granted;
}

void set_permission(Permission permission, bool granted) {
  std::lock_guard lock(sys().mutex);
  sys().granted[static_cast<std::size_t>(permission)] = granted;
}

void set_grant_on_request(bool grant) {
  std::lock_guard lock(sys().mutex);
  sys().grant_on_request = grant;
}

bool secure_input_enabled() {
  std::lock_guard lock(sys().mutex);
  return sys().secure_input.has_value();
}

std::optional<SecureInputHolder> secure_input_holder() {
  std::lock_guard lock(sys().mutex);
  return sys().secure_input;
}

void set_secure_input(std::optional<SecureInputHolder> holder) {
  std::lock_guard lock(sys().mutex);
  sys().secure_input = std::move(holder);
}

bool screen_locked() {
  std::lock_guard lock(sys().mutex);
  return sys().screen_locked;
}

void set_screen_locked(bool locked) {
  std::lock_guard lock(sys().mutex);
  sys().screen_locked = locked;
}

int tap_timeout_ms() {
  std::lock_guard lock(sys().mutex);
  return sys().tap_timeout_ms;
}

void set_tap_timeout_ms(int ms) {
  std::lock_guard lock(sys().mutex);
  sys().tap_timeout_ms = ms;
}

}  // namespace desktop
