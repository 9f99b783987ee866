// Process-wide switches of the simulated desktop: permissions, Secure Input, the screen lock and the
// event-tap time-out. The defaults let the daemon, the benchmark and the self-test run headless:
// every permission granted, Secure Input off, one screen, nothing locked.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace desktop {

enum class Permission { Accessibility, ListenEvent, PostEvent, ScreenCapture };

// Whether the permission is granted now; never asks.
bool preflight(Permission permission);
// Asks for the permission and never blocks: grants it when the desktop grants on request, and gives
// whether it is granted now.
bool request(Permission permission);
void set_permission(Permission permission, bool granted);
void set_grant_on_request(bool grant);

// Every permission as of a numbered change. A process reads its permissions from its own memory:
// the broker pushes each change to its clients, which keep the latest, so a preflight never waits.
struct PermissionState {
  std::uint64_t change = 0;
  std::array<bool, 4> granted{};  // by Permission
};
// Observers run on the thread that made the change, before it returns; one giving false is dropped.
using PermissionObserver = std::function<bool(const PermissionState&)>;
PermissionState observe_permissions(PermissionObserver observer);
// A client's copy: kept unless an equal or later change is already known.
void note_permissions(const PermissionState& state);

struct SecureInputHolder {
  int pid = 0;
  std::string name;
};
bool secure_input_enabled();
std::optional<SecureInputHolder> secure_input_holder();
// Turns Secure Input on for a holder, or off (holder none). A holder with a name runs as an
// application of that name.
void set_secure_input(std::optional<SecureInputHolder> holder);
// Secure Input as of a numbered change. Observers run on the thread that made the change; the
// broker pushes each change to its clients, which keep the latest (so a tap callback asking
// never waits for the broker).
struct SecureInputState {
  std::uint64_t change = 0;
  std::optional<SecureInputHolder> holder;
};
// An observer gives false once it wants no more changes (its process left); it is then dropped.
using SecureInputObserver = std::function<bool(const SecureInputState&)>;
// Registers the observer and gives the state now.
SecureInputState observe_secure_input(SecureInputObserver observer);
// A client's copy of the broker's state: kept unless an equal or later change is already known.
void note_secure_input(const SecureInputState& state);

// While the screen is locked no application can be brought to the front.
bool screen_locked();
void set_screen_locked(bool locked);
// A process that holds the focus: while it does, no other application can be brought to the front.
std::optional<int> focus_lock();
void set_focus_lock(std::optional<int> pid);

// How long an active tap's callback may run before the tap is disabled.
int tap_timeout_ms();
void set_tap_timeout_ms(int ms);

}  // namespace desktop
