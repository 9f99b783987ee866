// Keyboard and mouse events of the simulated desktop, and the event taps that see them.
//
// An event posted at the hardware location passes the hardware-level taps, then the session taps;
// one posted at the session location passes only the session taps. Within a location, taps
// inserted at the head come before those appended, later heads before earlier ones. An active tap
// may swallow or replace the event; a listen-only tap only watches. Each tap's callback runs on the
// run loop of the thread that added it; a callback that runs past the time-out limit gets its tap
// disabled and, once its loop is free, the disabled-by-time-out notice. What no tap swallows
// reaches the front application's key window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

class RunLoop;

// Event types, numbered as the platform numbers them.
enum EventType : std::uint32_t {
  kLeftMouseDown = 1,
  kRightMouseDown = 3,
  kKeyDown = 10,
  kKeyUp = 11,
  kFlagsChanged = 12,
  kOtherMouseDown = 25,
  kTapDisabledByTimeout = 0xFFFFFFFE,
  kTapDisabledByUserInput = 0xFFFFFFFF,
};

// Modifier flag masks.
constexpr std::uint64_t kFlagShift = 0x20000;
constexpr std::uint64_t kFlagControl = 0x40000;
constexpr std::uint64_t kFlagAlternate = 0x80000;
constexpr std::uint64_t kFlagCommand = 0x100000;

// Virtual keycodes the text view knows.
constexpr std::uint16_t kKeyReturn = 36;
constexpr std::uint16_t kKeyTab = 48;
constexpr std::uint16_t kKeyDelete = 51;
constexpr std::uint16_t kKeyEscape = 53;
constexpr std::uint16_t kKeyKeypadEnter = 76;
constexpr std::uint16_t kKeyV = 9;
constexpr std::uint16_t kKeyC = 8;
constexpr std::uint16_t kKeyCommand = 55;
constexpr std::uint16_t kKeyOption = 58;

struct Event {
  std::uint32_t type = kKeyDown;
  std::uint64_t flags = 0;
  std::uint16_t keycode = 0;    // field 9
  bool autorepeat = false;      // field 8
  std::int64_t user_data = 0;   // field 42, the source's user data
  std::u16string text;          // the Unicode string of a key event, at most 20 units
};

enum class TapLocation { Hid = 0, Session = 1, AnnotatedSession = 2 };
enum class TapPlacement { Head, Tail };
enum class TapOptions { Active, ListenOnly };

// Gives the event to pass on (possibly changed), or none to swallow it. Listen-only taps' answers
// are ignored.
using TapCallback = std::function<std::optional<Event>(std::uint32_t type, const Event& event)>;

using TapId = std::uint64_t;

// Mask bit of an event type, as the platform builds masks; none for a type past the mask's 64 bits
// (the tap-disabled notices, or a bad number from another process).
constexpr std::uint64_t event_mask_bit(std::uint32_t type) { return type < 64 ? std::uint64_t{1} << type : 0; }

// Creates a tap, disabled until enabled and silent until added to a run loop. Gives 0 when access is
// missing: an active tap needs Accessibility trust or listen access, a listen-only tap listen access.
// Access revoked later disables the tap, and enabling it is refused while access is missing.
TapId create_tap(TapLocation location, TapPlacement placement, TapOptions options, std::uint64_t mask,
                 TapCallback callback);
// The same for another process (the broker creates its clients' taps): while Secure Input is on,
// key-down and key-up events reach only the taps of the process that holds it.
TapId create_tap_for(int pid, TapLocation location, TapPlacement placement, TapOptions options, std::uint64_t mask,
                     TapCallback callback);
// Binds the tap's callbacks to the calling thread's run loop.
void add_tap_to_current_run_loop(TapId tap);
// Binds the tap's callbacks to a given loop (the broker binds its clients' taps to their forwarders).
void add_tap_to_run_loop(TapId tap, std::shared_ptr<RunLoop> loop);
void enable_tap(TapId tap, bool enabled);
bool is_tap_enabled(TapId tap);
// Removes the tap for good (a process ending removes its taps).
void remove_tap(TapId tap);

// Posts an event; never waits. Events are routed one at a time, in the order posted. Without post
// access the event is dropped.
void post_event(const Event& event, TapLocation location);
// An event of the hardware itself, posted at the hardware location whatever the post access.
void post_hardware_event(const Event& event);
// A key pressed on the hardware with exactly these flags and text (the held modifiers added).
// Posted at the hardware location with user data 0.
void type_hardware_key(std::uint16_t keycode, std::uint64_t flags, std::u16string text, bool down = true);
// Waits until every event posted so far has been routed and delivered.
void flush_events();

// While one lives, what the calling thread posts is routed by that thread when the guard ends
// (by whoever is routing already, when another thread is), not handed to the router's thread:
// the hand-off's wake-up is saved and the thread waits for every tap on the events' way. Process
// `poster` may be calling the desktop from its own tap through the very thread that would wait for
// it: before the first event that would pass a tap of that process, the thread calls `step_aside`
// and, once that has freed it of that duty (true), routes on; without one, or when it could not,
// such an event is left to the router's thread.
class RoutingHere {
 public:
  explicit RoutingHere(int poster, std::function<bool()> step_aside = nullptr);
  ~RoutingHere();
  RoutingHere(const RoutingHere&) = delete;
  RoutingHere& operator=(const RoutingHere&) = delete;

 private:
  int poster_;
  std::function<bool()> step_aside_;
  bool outer_;
};

// Disables the tap and sends it the notice (kTapDisabledByTimeout or kTapDisabledByUserInput) on
// its loop, as the system does; false when there is no such tap.
bool disable_tap_with_notice(TapId tap, std::uint32_t notice);

struct TapInfo {
  TapId id = 0;
  int pid = 0;
  TapLocation location = TapLocation::Session;
  TapOptions options = TapOptions::Active;
  bool enabled = false;
};
// Every tap, in routing order.
std::vector<TapInfo> all_taps();
// Disables the taps whose access was revoked (the permission switches call it).
void disable_taps_without_access();

}  // namespace desktop
