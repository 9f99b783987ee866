// The front application as the keyboard layer asks about it: its process, its bundle identifier,
// its focused window's title and the page its browser window shows, each Accessibility read bounded
// by the caller's deadline; and the permission requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daemon/msg/worker.h"

namespace mac::app {

std::optional<int> frontmost_pid();
// Empty when there is no front application or it has no identifier.
std::string front_bundle_id();

// Asks for listen-event access, then post-event access, where either is missing; never waits for
// the user's answer.
void request_access();

// The messaging time-out for an Accessibility read: the time left before the deadline, at most
// 50 ms; none when no time is left (the read is then not made).
std::optional<int> ax_timeout_ms(::worker::Instant deadline, ::worker::Instant now);

// The focused window's title of the process, none when empty, unreadable or past the deadline.
std::optional<std::string> focused_window_title(int pid, ::worker::Instant deadline);

// The deadline `ms` milliseconds from now.
::worker::Instant deadline_in(int ms);

// Accessibility reads by element id (0: no element), each bounded by the deadline: none (no
// children, no area) when the read fails, its value is of another kind or no time is left.
std::optional<std::string> ax_read_text(std::uint64_t element, const char* attribute, ::worker::Instant deadline);  // text or URL
std::optional<std::uint64_t> ax_read_element(std::uint64_t element, const char* attribute, ::worker::Instant deadline);
std::vector<std::uint64_t> ax_read_children(std::uint64_t element, ::worker::Instant deadline);
double ax_read_area(std::uint64_t element, ::worker::Instant deadline);  // width times height, negative sizes as zero
// The application element of a process.
std::uint64_t ax_application(int pid);
// An element's hash, as the page cache keys a window.
std::size_t element_hash(std::uint64_t element);

}  // namespace mac::app
