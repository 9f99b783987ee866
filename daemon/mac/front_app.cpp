/*
 * Answers questions about the front application and reads Accessibility attributes for the rest of
 * the daemon. Attribute reads all go through ax_read, which turns what is left of the caller's
 * deadline into that call's time-out. A chain of reads under one deadline, such as window and then
 * title, therefore gets less time at each step and stops once none is left.
 */
#include "daemon/mac/front_app.h"

#include <algorithm>

#include "daemon/mac/inject.h"
#include "desktop/accessibility.h"
#include "desktop/apps.h"
#include "desktop/system.h"

namespace mac::app {

namespace {

// Signed, so that a deadline already past gives a negative difference instead of wrapping to a
// huge one.
std::int64_t nanos(::worker::Instant t) { return static_cast<std::int64_t>(t.secs * 1000000000ull + t.nanos); }

// One Accessibility read under the firing's deadline: none when it fails or no time is left.
std::optional<desktop::AxValue> ax_read(desktop::AxElement element, const char* attribute, ::worker::Instant deadline) {
  if (element.id == 0) return std::nullopt;
  auto timeout = ax_timeout_ms(deadline, inject::now_instant());
  if (!timeout) return std::nullopt;
  desktop::AxValue value;
  // The time-out is passed in seconds: 50 ms becomes 0.05. Dividing by an integer 1000 would give
  // 0.
  if (desktop::ax_copy_attribute(element, attribute, *timeout / 1000.0, &value) != desktop::kAxSuccess) return std::nullopt;
  return value;
}

std::optional<std::string> ax_text(desktop::AxElement element, const char* attribute, ::worker::Instant deadline) {
  auto v = ax_read(element, attribute, deadline);
  if (!v || (v->kind != desktop::AxValue::Kind::Text && v->kind != desktop::AxValue::Kind::Url)) return std::nullopt;
  return v->text;
}

std::optional<desktop::AxElement> ax_element(desktop::AxElement element, const char* attribute, ::worker::Instant deadline) {
  auto v = ax_read(element, attribute, deadline);
  // An element with id 0 stands for no element, so it counts as a failed read.
  if (!v || v->kind != desktop::AxValue::Kind::Element || v->element.id == 0) return std::nullopt;
  return v->element;
}

}  // namespace

std::optional<int> frontmost_pid() {
  auto app = desktop::front_app();
  if (!app) return std::nullopt;
  return app->pid;
}

std::string front_bundle_id() {
  auto app = desktop::front_app();
  return app ? app->bundle_id : std::string();
}

void request_access() {
  if (!desktop::preflight(desktop::Permission::ListenEvent)) desktop::request(desktop::Permission::ListenEvent);
  if (!desktop::preflight(desktop::Permission::PostEvent)) desktop::request(desktop::Permission::PostEvent);
}

std::optional<int> ax_timeout_ms(::worker::Instant deadline, ::worker::Instant now) {
  // Rounded toward zero: 1.9 ms left gives 1, while 0.9 ms left gives 0 and no read is made.
  std::int64_t left_ms = (nanos(deadline) - nanos(now)) / 1000000;
  if (left_ms <= 0) return std::nullopt;
  // With 120 ms left the answer is 50, with 30 ms left it is 30, so one slow read cannot claim a
  // long deadline whole.
  return static_cast<int>(left_ms < 50 ? left_ms : 50);
}

::worker::Instant deadline_in(int ms) {
  ::worker::Instant now = inject::now_instant();
  // Summed in nanoseconds so that the carry comes out right: 10 s 900000000 ns plus 200 ms is
  // 11100000000 ns, split into 11 s and 100000000 ns.
  std::uint64_t total = now.secs * 1000000000ull + now.nanos + static_cast<std::uint64_t>(ms) * 1000000ull;
  return {total / 1000000000ull, static_cast<std::uint32_t>(total % 1000000000ull)};
}

std::optional<std::string> focused_window_title(int pid, ::worker::Instant deadline) {
  auto window = ax_element(desktop::ax_application(pid), "AXFocusedWindow", deadline);
  if (!window) return std::nullopt;
  auto title = ax_text(*window, "AXTitle", deadline);
  if (!title || title->empty()) return std::nullopt;
  return title;
}

std::optional<std::string> ax_read_text(std::uint64_t element, const char* attribute, ::worker::Instant deadline) {
  return ax_text({element}, attribute, deadline);
}

std::optional<std::uint64_t> ax_read_element(std::uint64_t element, const char* attribute, ::worker::Instant deadline) {
  auto e = ax_element({element}, attribute, deadline);
  return e ? std::optional<std::uint64_t>(e->id) : std::nullopt;
}

std::vector<std::uint64_t> ax_read_children(std::uint64_t element, ::worker::Instant deadline) {
  std::vector<std::uint64_t> out;
  // A failed read and an element without children both give an empty list; the caller cannot tell
  // them apart.
  if (auto v = ax_read({element}, "AXChildren", deadline); v && v->kind == desktop::AxValue::Kind::Elements)
    for (auto child : v->elements) out.push_back(child.id);
  return out;
}

double ax_read_area(std::uint64_t element, ::worker::Instant deadline) {
  auto v = ax_read({element}, "AXSize", deadline);
  if (!v || v->kind != desktop::AxValue::Kind::Size) return 0;
  // Each side is clamped before multiplying, because -10 by -20 would otherwise pass as an area of
  // 200.
  return std::max(v->width, 0.0) * std::max(v->height, 0.0);
}

std::uint64_t ax_application(int pid) { return desktop::ax_application(pid).id; }

std::size_t element_hash(std::uint64_t element) { return std::hash<desktop::AxElement>()(desktop::AxElement{element}); }

}  // namespace mac::app
